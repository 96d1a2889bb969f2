// The scratch folder of this test process (the tests name it through the
// macro BRONDELS_TEST_TMP). Each process has its own under the build's
// "testtmp" folder, so two copies of a test program running side by side
// never write over each other's files; a program a test starts is handed its
// parent's through the environment's TEST_SCRATCH_FOLDER.
#pragma once

namespace testtmp {

// "<build>/testtmp/p<process id>", made on the first call; a program started
// by a test (a child boot of the same test program) shares its parent's.
const char* Folder();

} // namespace testtmp
