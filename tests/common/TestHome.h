#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tolvane::test {

// A fresh program folder for one test: data.dll copied from the build's
// program folder (unless told otherwise), nothing else.
class TestHome {
 public:
  explicit TestHome(bool with_catalogue = true);
  QString Path() const;  // ends with '/'
  QString File(const QString& name) const { return Path() + name; }
  bool IsValid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

// Paths of test inputs.
QString BuildBinDir();  // build/bin/, ends with '/'
QString TestDataDir();  // tests/data/, ends with '/'
QString SharedDir();    // ../shared/, ends with '/'

}  // namespace tolvane::test
