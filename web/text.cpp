/*
 * Searches, trims, splits, replaces, converts and escapes GBK byte strings, treating a byte of
 * 0x80 or above plus the byte after it as one character. FindFrom is the core scan: it walks
 * character starts from a boundary and asks MatchesAt at each one. FindText turns a 1-based start
 * into such a boundary, and the other search-based functions reuse FindText or FindFrom.
 * Everything works on string_view input and builds a new Text, so no shared state exists and calls
 * may come in any order.
 */
#include "web/text.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace web {
namespace {

// Bytes from here up are lead bytes; bytes below are single-byte characters.
constexpr unsigned char FirstLeadByte = 0x80;

bool IsLead(unsigned char byte) { return byte >= FirstLeadByte; }

// Only the 26 ASCII capitals change, so lead and second bytes of double-byte characters never
// fold.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Does needle match text at index i? The text's own character structure from
// i decides which bytes are second bytes, and those compare exactly.
bool MatchesAt(std::string_view text, std::size_t i, std::string_view needle, bool ignoreCase) {
  // Callers pass i < text.size(), so the subtraction cannot wrap; a needle running past the end
  // fails here.
  if (needle.size() > text.size() - i) return false;
  if (!ignoreCase) return std::memcmp(text.data() + i, needle.data(), needle.size()) == 0;
  bool secondByte = false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const char t = text[i + k];
    const char n = needle[k];
    if (secondByte) {
      if (t != n) return false;
      secondByte = false;
      continue;
    }
    // A lead byte and its second byte must match exactly, so a case-insensitive search never folds
    // inside a double-byte character.
    if (IsLead(static_cast<unsigned char>(t))) {
      if (t != n) return false;
      secondByte = true;
      continue;
    }
    if (FoldAscii(t) != FoldAscii(n)) return false;
  }
  return true;
}

// 0-based index of the first match at or after the 0-based index from, or npos.
std::size_t FindFrom(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase) {
  if (needle.empty()) return std::string_view::npos;
  // Stepping by CharLength keeps every candidate on a character start, provided from is one;
  // FindText moves from onto a boundary first.
  for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
    if (MatchesAt(text, i, needle, ignoreCase)) return i;
  }
  return std::string_view::npos;
}

} // namespace

std::size_t CharLength(std::string_view text, std::size_t i) {
  // A lead byte in the final position has no partner and counts as one character; i must be below
  // text.size().
  return IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > text.size()) return -1;
  // Example with "\xB0\xA1\xB0\xA1" and start 2: from is 1, text[0] is a lead, so leads is 1, odd,
  // and from moves to 2. With start 3, from is 2 and two leads precede it, even, so it stays.
  std::size_t from = static_cast<std::size_t>(start - 1);
  // A start on the second byte of a double-byte character moves on to the
  // next character: the characters are the whole text's, not a new reading
  // from the start. Lead bytes pair up from the last byte below 0x80, so an
  // odd run of them before the start means it is a second byte.
  std::size_t leads = 0;
  while (leads < from && IsLead(static_cast<unsigned char>(text[from - 1 - leads]))) ++leads;
  if (leads % 2 == 1) ++from;
  const std::size_t found = FindFrom(text, needle, from, ignoreCase);
  return found == std::string_view::npos ? -1 : static_cast<int>(found) + 1;
}

int FindLastText(std::string_view text, std::string_view needle, int before) {
  std::size_t limit = text.size();  // bytes a match must lie within
  if (before != -2) {
    if (before <= 1) return -1;
    // before is 1-based and exclusive. before 5 gives limit 4, so a match must end at byte 4 or
    // earlier.
    limit = std::min<std::size_t>(text.size(), static_cast<std::size_t>(before - 1));
  }
  if (needle.empty() || needle.size() > limit) return -1;
  const std::string_view window = text.substr(0, limit);
  int last = -1;
  // The next search starts one character after the last match, so overlapping matches count. In
  // "aaa" with "aa" the result is 2. CharLength reads the window, so a lead at its last byte
  // counts as one.
  for (std::size_t i = FindFrom(window, needle, 0, false); i != std::string_view::npos;
       i = FindFrom(window, needle, i + CharLength(window, i), false)) {
    last = static_cast<int>(i) + 1;
  }
  return last;
}

Text TrimSpaces(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not a space
  bool seenContent = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    // A lone 0xA1 at the end has length 1 and is not a space; only a full A1 A1 pair is.
    const bool space = (length == 1 && text[i] == ' ') ||
                       (length == 2 && static_cast<unsigned char>(text[i]) == 0xA1 &&
                        static_cast<unsigned char>(text[i + 1]) == 0xA1);
    if (!space) {
      if (!seenContent) begin = i;
      seenContent = true;
      // end only advances on content, so trailing spaces are left out. " a " gives begin 1 and end
      // 2, which yields "a".
      end = i + length;
    }
    i += length;
  }
  // An empty text or an all-space text gives an empty result.
  if (!seenContent) return {};
  return Text(text.substr(begin, end - begin));
}

Text ReplaceText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
  if (from.empty()) return Text(text);
  Text result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = FindFrom(text, from, 0, ignoreCase); i != std::string_view::npos;
       i = FindFrom(text, from, i + from.size(), ignoreCase)) {
    result.append(text.substr(copied, i - copied));
    result.append(to);
    copied = i + from.size();
  }
  result.append(text.substr(copied));
  return result;
}

TextList SplitText(std::string_view text, std::string_view separator) {
  TextList pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t pieceStart = 0;
  for (std::size_t i = FindFrom(text, separator, 0, false); i != std::string_view::npos;
       i = FindFrom(text, separator, i + separator.size(), false)) {
    pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
    pieceStart = i + separator.size();
  }
  // With "a,,b," and ",", the pieces are "a", "", "b". The trailing separator leaves pieceStart at
  // the end, so no empty last piece is added.
  if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

Text LowerAscii(std::string_view text) {
  Text result(text);
  // Only the first byte of each character is folded. Second bytes, which may fall in the A-Z
  // range, stay unchanged.
  for (std::size_t i = 0; i < result.size(); i += CharLength(result, i)) result[i] = FoldAscii(result[i]);
  return result;
}

Text FullWidthToHalfWidth(std::string_view text) {
  Text result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    if (length == 2) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        // The trail byte minus 0x80 is the ASCII byte. For example, A3 C1 becomes 0x41.
        result.push_back(static_cast<char>(trail - 0x80));
        i += 2;
        continue;
      }
      if (lead == 0xA1 && trail == 0xA1) {
        result.push_back(' ');
        i += 2;
        continue;
      }
    }
    result.append(text.substr(i, length));
    i += length;
  }
  return result;
}

int TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap of INT_MAX+1 lets "-2147483648" reach INT_MIN exactly. Any larger value still clamps
    // to INT_MAX after the sign is applied, and the long long never overflows.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

Text TextUpToZero(std::string_view bytes) {
  const std::size_t zero = bytes.find('\0');
  return Text(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

Text BodyText(const ByteBuffer& body) {
  return TextUpToZero(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

bool LooksLikeWebPage(std::string_view body) {
  // Skips a UTF-8 byte-order mark. A body with nothing but blanks is not a page.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

Text EscapeControls(std::string_view text) {
  Text shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass through unchanged, so multi-byte characters stay intact.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += Hex[byte >> 4];
      shown += Hex[byte & 0x0F];
    }
  }
  return shown;
}

Text EscapeLogLine(std::string_view line) {
  std::size_t body = line.size();
  while (body > 0 && (line[body - 1] == '\r' || line[body - 1] == '\n')) --body;
  // "a\x01\r\n" gives "a\\x01" followed by the original "\r\n".
  return EscapeControls(line.substr(0, body)) + Text(line.substr(body));
}

Text PercentText(int position, int maximum) {
  if (maximum == 0) return "0%";
  const double percent = static_cast<double>(position) / static_cast<double>(maximum) * 100.0;
  // The value is truncated toward zero, so 1 of 3 shows "33%" and -1 of 3 shows "-33%".
  return std::to_string(static_cast<long long>(std::trunc(percent))) + "%";
}

Text GetMiddleText(std::string_view text, std::string_view left, std::string_view right, int start,
                   bool ignoreCase) {
  static const Text quoteWord = "#引号"_gbk;
  const Text leftMarker = ReplaceText(left, quoteWord, "\"");
  const Text rightMarker = ReplaceText(right, quoteWord, "\"");
  const int leftAt = FindText(text, leftMarker, start, ignoreCase);
  // An empty marker also ends up here, because FindFrom rejects an empty needle.
  if (leftAt == -1) return {};
  // valueAt is the 1-based position just after the left marker. With "x[ab]y", "[" is at 2,
  // valueAt is 3, "]" is at 5, and substr(2, 2) gives "ab".
  const int valueAt = leftAt + static_cast<int>(leftMarker.size());
  const int rightAt = FindText(text, rightMarker, valueAt, ignoreCase);
  if (rightAt == -1) return {};
  return Text(text.substr(static_cast<std::size_t>(valueAt - 1), static_cast<std::size_t>(rightAt - valueAt)));
}

int GetAllMiddleTexts(std::string_view text, std::string_view left, std::string_view right, TextList& list,
                      bool caseSensitive, int maxLength, std::string_view prefix, std::string_view suffix,
                      bool includeLeft, bool includeRight, int start) {
  list.clear();
  const bool ignoreCase = !caseSensitive;
  int searchAt = start;
  for (;;) {
    const int leftAt = FindText(text, left, searchAt, ignoreCase);
    if (leftAt == -1) break;
    const int valueAt = leftAt + static_cast<int>(left.size());
    const int rightAt = FindText(text, right, valueAt, ignoreCase);
    if (rightAt == -1) break;
    Text value = TrimSpaces(
        text.substr(static_cast<std::size_t>(valueAt - 1), static_cast<std::size_t>(rightAt - valueAt)));
    // A blank value stops the whole scan rather than being skipped, so later pairs are never read.
    if (value.empty()) break;
    // maxLength counts bytes of the trimmed value, not characters.
    if (maxLength == 0 || value.size() <= static_cast<std::size_t>(maxLength)) {
      Text entry;
      entry.reserve(left.size() + prefix.size() + value.size() + suffix.size() + right.size());
      if (includeLeft) entry.append(left);
      entry.append(prefix).append(value).append(suffix);
      if (includeRight) entry.append(right);
      list.push_back(std::move(entry));
    }
    // The next left marker is searched from the right marker's own position, so when the two
    // markers are equal one occurrence can close a value and open the next.
    searchAt = rightAt;
  }
  return static_cast<int>(list.size());
}

} // namespace web
