#pragma once

namespace kyrno::remote {

// Makes the page's files, linked into the program from a static library, readable under
// ":/remote-page/". Once is enough; again does no harm.
void initPageResources();

}  // namespace kyrno::remote
