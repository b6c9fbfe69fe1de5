#pragma once
// "Utilisateurs": the administrative register of the system's users.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class StatusLine;

class UsersScreen : public RegisterScreen {
  Q_OBJECT
 public:
  UsersScreen(AppContext& ctx, const QVariantMap& request);

 private:
  void open_form(const OpenRequest& request);
  void toggle(const Record& r);
  void after(const ActionResult& result);
  QLabel* count_ = nullptr;
  StatusLine* alert_ = nullptr;
};

}  // namespace jardinor::ui
