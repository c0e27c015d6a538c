/*
 * Checks whether a newer version is offered. Start refuses an empty or non-web address, then sends
 * one GET with a 15-second transfer timeout through a network manager created on first use.
 * OnReply reads the reply, takes the version and page keys from its lines, and emits
 * UpdateAvailable only for a higher version with an empty or web page address. Finished is emitted
 * on every path, also when the address is refused.
 */
#include "app/UpdateChecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tolvane {

namespace {
constexpr int kTimeoutMs = 15000;
constexpr qint64 kMaxBytes = 64 * 1024;
}  // namespace

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {}

int UpdateChecker::CompareVersions(const QString& a, const QString& b) {
  const QStringList pa = a.trimmed().split(u'.');
  const QStringList pb = b.trimmed().split(u'.');
  for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const qlonglong x = pa.value(i).toLongLong();
    const qlonglong y = pb.value(i).toLongLong();
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void UpdateChecker::Start(const QString& version_url, const QString& current_version) {
  const QUrl url(version_url.trimmed());
  if (version_url.trimmed().isEmpty() || !url.isValid() ||
      (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
    Q_EMIT Finished();
    return;
  }
  // Made once, then reused by later calls; as a child of this, it goes with the checker.
  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  request.setTransferTimeout(kTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, current_version] { OnReply(reply, current_version); });
}

void UpdateChecker::OnReply(QNetworkReply* reply, const QString& current_version) {
  // Deferred, so the reply can still be read below.
  reply->deleteLater();
  if (reply->error() == QNetworkReply::NoError) {
    // At most kMaxBytes are read, and anything beyond them is ignored.
    const QString body = QString::fromUtf8(reply->read(kMaxBytes));
    QString version;
    QString page;
    for (const QString& raw : body.split(u'\n')) {
      const QString line = raw.trimmed();
      const qsizetype eq = line.indexOf(u'=');
      if (eq < 0) continue;
      const QString key = line.left(eq).trimmed().toLower();
      const QString value = line.mid(eq + 1).trimmed();
      // Keys ignore case, and a later line with the same key overrides an earlier one.
      if (key == QStringLiteral("version")) version = value;
      if (key == QStringLiteral("page")) page = value;
    }
    const QUrl page_url(page);
    const bool page_ok = page.isEmpty() || page_url.scheme() == QStringLiteral("https") ||
                         page_url.scheme() == QStringLiteral("http");
    if (!version.isEmpty() && page_ok && CompareVersions(version, current_version) > 0) {
      Q_EMIT UpdateAvailable(version, page);
    }
  }
  Q_EMIT Finished();
}

}  // namespace tolvane
