#pragma once
// The forms of "Ventes & achats": sale (product or standing), client,
// purchase and the payment dialog. Each ends in a core action and hands its
// outcome to the screen.
#include <QString>

#include "core/model/record.h"

namespace jardinor::ui {

class RegisterScreen;

void open_sale_form(RegisterScreen* screen, bool standing);
void open_client_form(RegisterScreen* screen);
void open_purchase_form(RegisterScreen* screen);
void open_payment_dialog(RegisterScreen* screen, const QString& sale_id);

}  // namespace jardinor::ui
