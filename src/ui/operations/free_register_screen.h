#pragma once
// One screen for every free-standing operations register (quality checks,
// deliveries, processing lots), drawn from the register's description.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

namespace jardinor::operations {
struct FreeRegister;
}

namespace jardinor::ui {


class FreeRegisterScreen : public RegisterScreen {
  Q_OBJECT
 public:
  FreeRegisterScreen(AppContext& ctx, const operations::FreeRegister& reg, const QVariantMap& request);

 private:
  void open_form(const OpenRequest& request);
  void ask_delete(const Record& r);
  void update_heading();

  const operations::FreeRegister& reg_;
  QLabel* heading_ = nullptr;
  QLabel* count_ = nullptr;
};

}  // namespace jardinor::ui
