#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvane {

// Fetches a small version file and says whether a newer version exists. It
// never downloads or runs anything else; without network it stays silent.
//
// The version file is text lines "key=value": "version=2.1.0.0" and
// "page=<download page address>".
class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  explicit UpdateChecker(QObject* parent = nullptr);

  // An empty address switches the check off. Returns at once.
  void Start(const QString& version_url, const QString& current_version);

  // -1, 0 or 1, comparing dotted versions part by part (missing parts are 0).
  static int CompareVersions(const QString& a, const QString& b);

 Q_SIGNALS:
  void UpdateAvailable(const QString& version, const QString& page);
  // Emitted when a check ends, whatever the outcome (for tests and logs).
  void Finished();

 private:
  void OnReply(QNetworkReply* reply, const QString& current_version);
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace tolvane
