#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace tolvane {

// Makes one step of a replacement fail, so that tests can show what a failure
// leaves behind. Passed in by the test; nothing in the program sets one.
struct WriteFault {
  enum class Step { kWrite, kSync, kRename };
  Step step = Step::kWrite;
  // For kWrite: how many bytes reach the temporary file before the write fails.
  qint64 accepted_bytes = 0;
  int error_code = 0;  // the errno the failing step reports
};

// Replaces the contents of the file at `path` as a whole. The bytes go to a
// new file in the same folder, every write checked, synced to the disk and
// then renamed over the target, and the folder is synced after. On any
// failure the new file is removed and the old file stays exactly as it was.
//
// A target that exists but is no regular file (a folder, a device, a pipe) is
// refused, never replaced. A symbolic link is followed: the file it points at
// is replaced and the link stays; a link that leads nowhere is refused. A
// file that this user may not write is not replaced either.
//
// Returns nothing on success, otherwise the reason: the system's error text
// (e.g. "No space left on device"), or a Chinese sentence for a refused
// target. Callers put it into a sentence of their own.
std::optional<QString> ReplaceFileAtomically(const QString& path, const QByteArray& bytes,
                                             const WriteFault* fault = nullptr);

// Takes one piece of the new contents; false when the write failed (the
// reason is then reported by ReplaceFileAtomically), and the producer should
// stop.
using FileChunkWriter = std::function<bool(QByteArrayView bytes)>;
// Produces the new contents in order through the writer it is given; returns
// false to give up.
using FileContentsProducer = std::function<bool(const FileChunkWriter& write)>;

// The same, with the contents produced piece by piece straight into the new
// file, so that they never need to be in memory at once. When the producer
// gives up, nothing is replaced and the reason is empty text.
std::optional<QString> ReplaceFileAtomically(const QString& path,
                                             const FileContentsProducer& produce,
                                             const WriteFault* fault = nullptr);

// Removes the temporary files of replacements under way. Safe to call from a
// signal handler (it only unlinks), so that a program stopped by a signal
// leaves no hidden temporary file beside its target.
void RemovePendingTemporaryFiles();

// Hidden temporary files of this naming (".NAME.HEX.tmp") that a stopped run
// left in `folder` more than a day ago are removed; each replacement does it
// for its own folder. Returns how many went.
int RemoveStaleTemporaryFiles(const QString& folder);

}  // namespace tolvane
