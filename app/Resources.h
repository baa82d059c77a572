#pragma once

namespace kyrno {

// Registers the program's built-in resources (style sheet, pictures). They live in a static
// library, whose registration the linker would otherwise leave out.
void initResources();

}  // namespace kyrno
