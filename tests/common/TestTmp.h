// The scratch folder of this test process: BRONDELS_TEST_TMP names it.
// Each process has its own under the build's "testtmp" folder, so two copies
// of a test program running side by side never write over each other's
// files.
#pragma once

namespace testtmp {

// "<build>/testtmp/p<process id>", made on the first call; a program started
// by a test (a child boot of the same test program) shares its parent's.
const char* Folder();

} // namespace testtmp
