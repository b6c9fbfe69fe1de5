/*
 * Declares the training register screen, which adds an edit form, a deletion prompt and a live
 * heading to RegisterScreen.
 */
#pragma once
// "Formations": training sessions.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class TrainingScreen : public RegisterScreen {
  Q_OBJECT
 public:
  TrainingScreen(AppContext& ctx, const QVariantMap& request);

 private:
  void open_form(const OpenRequest& request);
  void ask_delete(const Record& r);
  QLabel* heading_ = nullptr;
};

}  // namespace jardinor::ui
