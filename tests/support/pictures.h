#pragma once

#include "tests/support/memory_window/memory_backend.h"

namespace testing_support {

// Decodes JPEGs (every picture the stand-in service serves) for the
// in-memory drawing surface, as 0xAARRGGBB pixels.
model::PictureDecoder TestPictureDecoder();

} // namespace testing_support
