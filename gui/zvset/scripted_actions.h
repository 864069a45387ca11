// Scripted actions on the sheet, for tests that drive the real program from
// another process (the finder's "&Options..." runs it as a program of its
// own). $VARNIX_TEST_ZVSET_ACTIONS holds actions separated by ";":
//   tab:N          show page N (0 "File Find", 1 "Advanced")
//   check:TEXT     check the box labelled TEXT; uncheck:TEXT clears it
//   show:COLUMN    mark the column named COLUMN "YES"; hide:COLUMN "NO"
//   ok | apply | cancel
// With actions, message boxes are not shown: each is appended as
// "title|text" to the file named by $VARNIX_TEST_ZVSET_LOG.
#pragma once

namespace zv::zvset {

class CMainSheet;

// Runs the scripted actions on sheet once its event loop runs; false when
// there are none.
bool ScheduleScriptedActions(CMainSheet &sheet);

}  // namespace zv::zvset
