// tolvane-cli: the main road without a window, for batch work and scripts.
#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "base/Error.h"
#include "cli/Cli.h"
#include "cli/Inputs.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "workflow/Paths.h"

namespace tolvane::cli {

void Out(const QString& text) {
  const QByteArray bytes = (text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
}

void Err(const QString& text) {
  const QByteArray bytes = (text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

std::optional<Options> Options::Parse(const QStringList& args, const QStringList& with_value,
                                      const QStringList& flags) {
  Options o;
  bool options_ended = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (!options_ended && a == QStringLiteral("--")) {
      // Everything after "--" is a file name, even one that starts with "-".
      options_ended = true;
    } else if (!options_ended && a.startsWith(QStringLiteral("-")) && a.size() > 1) {
      QString name = a;
      QString value;
      bool inline_value = false;
      const qsizetype eq = a.indexOf(u'=');
      if (a.startsWith(QStringLiteral("--")) && eq > 0) {
        name = a.left(eq);
        value = a.mid(eq + 1);
        inline_value = true;
      }
      if (with_value.contains(name)) {
        if (!inline_value) {
          if (i + 1 >= args.size()) {
            Err(QStringLiteral("选项 %1 缺少取值").arg(name));
            return std::nullopt;
          }
          value = args.at(++i);
        }
        o.values_.insert(name, value);
      } else if (flags.contains(name) && !inline_value) {
        o.set_flags_ << name;
      } else {
        Err(QStringLiteral("未知选项 %1").arg(a));
        if (!a.startsWith(QStringLiteral("--"))) {
          Err(QStringLiteral("如果 %1 是文件名，请把它写在 -- 之后，例如：-- %1").arg(a));
        }
        return std::nullopt;
      }
    } else {
      o.positional_ << a;
    }
  }
  return o;
}

AppPaths ResolvePaths(const Options& options) {
  return AppPaths::Resolve(options.Value(QStringLiteral("--home")),
                           QCoreApplication::applicationFilePath());
}

}  // namespace tolvane::cli

namespace {

int Run(int argc, char** argv) {
  // preview (and batch --pdf) draws with Qt Gui: on the offscreen platform, so that it needs no
  // display. Every other command stays with QtCore.
  bool draws = argc > 1 && std::strcmp(argv[1], "preview") == 0;
  if (argc > 1 && std::strcmp(argv[1], "batch") == 0) {
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--") == 0) break;
      if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0) {
        draws = true;
      }
    }
  }
  if (draws) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QCoreApplication> application =
      draws ? std::make_unique<QGuiApplication>(argc, argv)
            : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
  using namespace tolvane::cli;
  // Not the application's arguments(): a file name that is no UTF-8 would not survive it.
  QStringList args = ArgumentsByTheirBytes(argc, argv).mid(1);
  RemoveTemporaryFilesOnSignals();
#ifndef _WIN32
  // A file-size limit makes a write fail with EFBIG, reported, instead of
  // ending the program half way (the databases are written before the file).
  ::signal(SIGXFSZ, SIG_IGN);
#endif
  if (args.isEmpty()) {
    Err(FullHelp());
    return kUsage;
  }
  const QString command = args.takeFirst();
  try {
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h")) {
      Out(FullHelp());
      return kOk;
    }
    // "tolvane-cli COMMAND --help": that command's usage and options.
    if (args == QStringList{QStringLiteral("--help")} && !UsageOf(command).isEmpty()) {
      Out(UsageOf(command));
      return kOk;
    }
    if (command == QStringLiteral("--version")) {
      Out(QStringLiteral("tolvane-cli ") + tolvane::CompiledVersion());
      return kOk;
    }
    if (command == QStringLiteral("convert")) return RunConvert(args);
    if (command == QStringLiteral("check")) return RunCheck(args);
    if (command == QStringLiteral("batch")) return RunBatch(args);
    if (command == QStringLiteral("preview")) return RunPreview(args);
    if (command == QStringLiteral("goods")) return RunGoods(args);
    if (command == QStringLiteral("customers")) return RunCustomers(args);
    if (command == QStringLiteral("catalogue")) return RunCatalogue(args);
    if (command == QStringLiteral("sheet")) return RunSheet(args);
  } catch (const tolvane::Error& e) {
    Err(e.Message());
    return kUsage;
  } catch (const std::bad_alloc&) {
    Err(QStringLiteral("内存不足，操作未能完成（std::bad_alloc）。"));
    return kUsage;
  } catch (const std::system_error& e) {
    // The system refused a thread or the like where no way without one is known.
    Err(QStringLiteral("系统资源不足，操作未能完成（%1）。").arg(QString::fromLocal8Bit(e.what())));
    return kUsage;
  }
  Err(QStringLiteral("未知命令 %1").arg(command));
  Err(FullHelp());
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  // Every file a command writes is complete and closed, and every database
  // closed, by the time it returns. What is left is memory (a long list's
  // caches), which the system takes back faster than the destructors would.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
