#pragma once
// "Maraîchers": the growers register.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FormDialog;

class GrowersScreen : public RegisterScreen {
  Q_OBJECT
 public:
  GrowersScreen(AppContext& ctx, const QVariantMap& request);
  FormDialog* open_form(const QString& editing_id);  // empty: a new grower
  void ask_delete(const QString& id);
};

}  // namespace jardinor::ui
