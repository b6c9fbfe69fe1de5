#pragma once
// "Ventes & achats": the sales register with its payment states, then the
// purchases, the client register and the receipts of confirmed payments.
#include <QVariantMap>
#include <memory>

#include "ui/kit/register_screen.h"

class QLabel;
class QLineEdit;

namespace jardinor::commerce {
struct SaleLookups;
struct PurchaseLookups;
struct ReceiptsView;
}  // namespace jardinor::commerce

namespace jardinor::ui {

class SalesScreen : public RegisterScreen {
  Q_OBJECT
 public:
  SalesScreen(AppContext& ctx, const QVariantMap& request);
  ~SalesScreen() override;

  // Tiles, sales and the three panels, from the held collections.
  void reload();

  RecordTable* purchases_table() const { return purchases_; }
  RecordTable* clients_table() const { return clients_; }
  RecordTable* receipts_table() const { return receipts_; }

 private:
  void build_panels();
  void refresh_panels();
  void update_lookups();
  void print_sale_invoice(const Record& sale);
  void print_receipt_of(const Record& receipt);

  std::unique_ptr<commerce::SaleLookups> lookups_;
  std::unique_ptr<commerce::PurchaseLookups> purchase_lookups_;
  // Read once per refresh, by the refresh hook, for the paid amounts and the receipts panel.
  std::unique_ptr<commerce::ReceiptsView> receipts_view_;
  store::SharedCollection cultures_, parcelles_, stocks_, seeds_, sales_for_clients_;
  RecordTable* purchases_ = nullptr;
  RecordTable* clients_ = nullptr;
  RecordTable* receipts_ = nullptr;
  QLabel* purchases_title_ = nullptr;
  QLabel* clients_title_ = nullptr;
  QLabel* receipts_title_ = nullptr;
  QLabel* receipts_alert_ = nullptr;
  QLineEdit* client_search_ = nullptr;
};

void register_sales_screen();

}  // namespace jardinor::ui
