// Builds the user guide shipped with the program: the README's 使用说明
// section as one HTML page, its screenshots copied beside it.
//   user-guide README.md OUT_DIR
// writes OUT_DIR/使用说明.html and OUT_DIR/docs/*.png (the pictures it names).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

// indexOf compares whole lines, so the heading line must equal this text exactly; the section then
// runs up to the next line starting with "## " (a "### " line does not end it) or to the end of
// the file.
constexpr char kSection[] = "## 使用说明";

bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    // Only the CJK Unified Ideographs block counts, so a paragraph with only Chinese punctuation
    // is treated as having no Chinese.
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

// **bold**, `code` and ![alt](path) within one block of text, escaped.
QString Inline(const QString& text, QStringList& pictures) {
  static const QRegularExpression image(QStringLiteral(R"(!\[([^\]]*)\]\(([^)\s]+)\))"));
  static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
  static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
  // Escaping comes first and leaves the !, [, ], ( and ) characters alone, so the patterns below
  // match the escaped text and the new tags are not escaped again.
  QString html = text.toHtmlEscaped();
  QRegularExpressionMatchIterator it = image.globalMatch(html);
  while (it.hasNext()) pictures << it.next().captured(2);
  html.replace(
      image,
      QStringLiteral(R"(<figure><img src="\2" alt="\1"><figcaption>\1</figcaption></figure>)"));
  // The lazy match turns "**a** and **b**" into two strong elements rather than one spanning both.
  html.replace(bold, QStringLiteral("<strong>\\1</strong>"));
  html.replace(code, QStringLiteral("<code>\\1</code>"));
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "用法：user-guide README.md 输出目录\n");
    return 2;
  }
  QFile readme(args.at(1));
  if (!readme.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "无法读取 %s\n", qPrintable(args.at(1)));
    return 2;
  }
  const QStringList all = QString::fromUtf8(readme.readAll()).split(u'\n');
  const qsizetype start = all.indexOf(QString::fromUtf8(kSection));
  if (start < 0) {
    std::fprintf(stderr, "README 中没有“使用说明”一节\n");
    return 1;
  }
  QStringList lines;
  for (qsizetype i = start + 1; i < all.size() && !all.at(i).startsWith(QStringLiteral("## "));
       ++i) {
    // Whitespace-only lines become empty here, so the isEmpty test in the block loop treats them
    // as paragraph breaks.
    lines << (all.at(i).trimmed().isEmpty() ? QString() : all.at(i));
  }

  // Blocks: paragraphs, numbered items (with their indented continuation and
  // pictures), fenced code. Paragraphs without Chinese are notes for developers.
  QString body;
  QStringList pictures;
  bool in_list = false;
  bool in_item = false;
  QString paragraph;
  static const QRegularExpression item(QStringLiteral(R"(^(\d+)\.\s+(.*)$)"));
  auto flush = [&] {
    if (paragraph.isEmpty()) return;
    // A paragraph made only of an image becomes a bare figure, kept even without Chinese, so that
    // screenshots in items show.
    if (paragraph.startsWith(QStringLiteral("![")) && paragraph.endsWith(u')')) {
      body += Inline(paragraph, pictures) + u'\n';  // a figure stands on its own
    } else if (HasChinese(paragraph)) {
      body += QStringLiteral("<p>") + Inline(paragraph, pictures) + QStringLiteral("</p>\n");
    }
    paragraph.clear();
  };
  auto close_list = [&] {
    flush();
    if (in_item) body += QStringLiteral("</li>\n");
    if (in_list) body += QStringLiteral("</ol>\n");
    in_item = in_list = false;
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    if (line.startsWith(QStringLiteral("```"))) {
      close_list();
      QString code;
      // The closing fence line is skipped by the outer ++i; without a closing fence the code block
      // runs to the end of the section.
      for (++i; i < lines.size() && !lines.at(i).startsWith(QStringLiteral("```")); ++i) {
        code += lines.at(i) + u'\n';
      }
      body += QStringLiteral("<pre>") + code.toHtmlEscaped() + QStringLiteral("</pre>\n");
      continue;
    }
    const QRegularExpressionMatch m = item.match(line);
    if (m.hasMatch()) {
      flush();
      if (in_item) body += QStringLiteral("</li>\n");
      if (!in_list) body += QStringLiteral("<ol>\n");
      in_list = in_item = true;
      body += QStringLiteral("<li>");
      // The item's text starts a paragraph, so a blank line inside the item flushes it while the
      // li stays open for following figures.
      paragraph = m.captured(2);
      continue;
    }
    if (line.isEmpty()) {
      flush();
      continue;
    }
    // A line indented by at least three spaces continues the current item; any other text line
    // ends the list. Lines are joined without a separator.
    if (in_list && !line.startsWith(QStringLiteral("   "))) close_list();
    paragraph += line.trimmed();
  }
  close_list();

  const QString html =
      QStringLiteral(
          "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<title>Tolvane 操作说明</title>\n<style>\n"
          "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;"
          "line-height:1.6}\nimg{max-width:100%;border:1px solid #ccc}\n"
          "figure{margin:1em 0}figcaption{color:#666;font-size:90%}\n"
          "pre{background:#f4f4f4;padding:.6em;overflow:auto}\nli{margin-bottom:1em}\n"
          "</style>\n</head>\n<body>\n<h1>Tolvane 操作说明</h1>\n") +
      body + QStringLiteral("</body>\n</html>\n");

  const QDir out(args.at(2));
  // Picture paths are relative to the README's folder and are copied to the same relative path
  // under the output directory.
  const QDir source = QFileInfo(args.at(1)).absoluteDir();
  for (const QString& picture : pictures) {
    const QString target = out.filePath(picture);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite an existing file, so the old copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(source.filePath(picture), target)) {
      std::fprintf(stderr, "无法复制图片 %s\n", qPrintable(picture));
      return 1;
    }
  }
  // QSaveFile writes a temporary file and replaces the page only on commit, so a failed write
  // leaves the previous page in place.
  QSaveFile page(out.filePath(QStringLiteral("使用说明.html")));
  if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0 || !page.commit()) {
    std::fprintf(stderr, "无法写出 %s\n", qPrintable(page.fileName()));
    return 1;
  }
  return 0;
}
