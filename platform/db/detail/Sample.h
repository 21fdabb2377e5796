#pragma once
// The database that the built-in alias DBDEMOS leads to.
//
// A program run from its build tree opens the build's sample. An installed program finds the
// sample in its data folder, at a fixed place relative to its executable
// (../share/custlist/dbdemos.sqlite), where users cannot write; it opens a copy of its own in the
// user's data folder instead ($XDG_DATA_HOME/custlist/, by default ~/.local/share/custlist/),
// made on first use and never overwritten: the copy is the user's from then on.

#include <QString>

namespace detail {

QString DefaultSampleDatabase();

// The same with the places given: the installed sample (absent in a build tree), the build's
// sample, the folder of the per-user copy. Raises EDatabaseError when the copy cannot be made.
QString DefaultSampleDatabase(const QString& InstalledSample, const QString& BuildSample,
                              const QString& UserFolder);

}  // namespace detail
