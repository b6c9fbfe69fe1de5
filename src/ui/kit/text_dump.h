#pragma once
// The texts of a window in reading order, one per line: what a person sees,
// including every row of every table (not only the rows scrolled into view).
#include <QStringList>

class QWidget;

namespace jardinor::ui {

QStringList dump_texts(const QWidget* root);

}  // namespace jardinor::ui
