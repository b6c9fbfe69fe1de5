#pragma once
// Conversions between Qt texts and the core's UTF-8 texts, in one place.
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString qs(const char* s) { return QString::fromUtf8(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline QStringList qlist(const std::vector<std::string>& items) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const auto& i : items) out << qs(i);
  return out;
}

}  // namespace jardinor::ui
