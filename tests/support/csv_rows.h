// Splits the CSV text the program writes (quoted fields with doubled quotes,
// CR LF after every row) into rows of fields, for tests that read it back.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// The rows of TEXT; a last row without its CR LF ends up in TRAILING.
inline std::vector<QStringList> CSVROWS(const QString& text, QString* trailing = nullptr) {
  std::vector<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (quoted) {
      if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        cell += ch;
        ++i;
      } else if (ch == QLatin1Char('"')) {
        quoted = false;
      } else {
        cell += ch;
      }
    } else if (ch == QLatin1Char('"')) {
      quoted = true;
    } else if (ch == QLatin1Char(',')) {
      row << cell;
      cell.clear();
    } else if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      row << cell;
      cell.clear();
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      cell += ch;
    }
  }
  if (trailing != nullptr) *trailing = row.join(QLatin1Char(',')) + cell;
  return rows;
}

}  // namespace testsupport
