/*
 * Builds two dialogs about a single crop cycle: a read-only card and a small form for ending the
 * cycle. The card turns the records it is given into a summary line, four tiles computed by
 * cycle_state, and two tables of past work, newest first. The end dialog only collects an outcome,
 * a date and a reason; its accessors hand them to the caller, which decides whether they are
 * acceptable and saves them.
 */
#include "ui/production/cycle_card.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/cycle_state.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {

// A long history scrolls inside the card, which stays within the window.
FigureTable* small_table(const QStringList& headers, const std::vector<QStringList>& rows, const QString& empty) {
  auto* t = new FigureTable(headers);
  t->set_max_height(200);
  t->set_rows(rows, empty);
  return t;
}

QString quantity(const Record& r) {
  return qs(model::format_number(number_of(r, "quantite")) + " " + text_of(r, "unite"));
}

}  // namespace

// The data struct holds references and pointers, and this constructor turns what they refer to
// into text without storing any of them. The lists therefore have to stay alive until it returns,
// but not as long as the card does.
CycleCard::CycleCard(QWidget* host, const CycleCardData& d)
    : Overlay(host, QStringLiteral("FICHE DE CULTURE"), qs(text_of(d.cycle, "code") + " · " + text_of(d.cycle, "nom")),
              760) {
  setObjectName("cycleCard");
  const Record& c = d.cycle;
  std::string id = text_of(c, "id");
  std::string line = text_of(c, "espece");
  if (!text_of(c, "variete").empty()) line += " · " + text_of(c, "variete");
  line += " · " + text_of(c, "mode") + " le " + model::format_date(text_of(c, "dateMiseEnPlace")) + " sur " +
          (d.plot ? text_of(*d.plot, "nom") : std::string("—")) + " (" +
          model::format_number(number_of(c, "surface"), 0) + " m²)";
  // Plot and seed lot may both be null: a missing plot is shown as a dash, while a missing lot
  // leaves its part of the line out.
  if (d.seed_lot) line += " · semences " + text_of(*d.seed_lot, "code");
  body()->addWidget(make_label(qs(line), "lead", panel()));

  // The protection, observation and harvest lists go in whole, with the cycle to pick by; the two
  // tables below do their own filtering on cultureId.
  CycleState s = cycle_state(c, d.protection, d.observations, d.harvests, d.today);
  auto* tiles = new TileRow(panel());
  tiles->set_tiles(
      {{QStringLiteral("Plants en place"), qs(model::format_number(s.plantsVivants, 0)),
        qs(model::format_number(s.plantsPerdus, 0) + " perdu(s)")},
       {QStringLiteral("Stade"), qs(s.stade),
        s.vigueur ? qs("vigueur " + model::format_number(*s.vigueur) + "/5") : QStringLiteral("aucune observation")},
       {QStringLiteral("Récolté"), qs(model::format_number(s.kgRecoltes) + " kg"),
        qs(std::to_string(s.nbRecoltes) + " récolte(s) · " + model::format_number(s.rendementReel, 2) + " kg/m²")},
       {QStringLiteral("Attendu"), qs(model::format_number(s.kgAttendus, 0) + " kg"),
        qs(model::format_number(s.rendementAttendu, 2) + " kg/m²")}});
  body()->addWidget(tiles);

  std::vector<const Record*> done;
  // Only work marked as done is listed, so planned treatments count neither in the table nor in
  // the number in its heading. The pointers refer into d.protection, which must not change while
  // they are in use.
  for (const Record& p : d.protection)
    if (text_of(p, "cultureId") == id && text_of(p, "statut") == "Réalisé") done.push_back(&p);
  // Dates are compared as text, which gives newest first for year-month-day values: 2024-10-02
  // comes before 2024-09-30. The stable sort keeps the stored order within a day.
  std::stable_sort(done.begin(), done.end(),
                   [](const Record* a, const Record* b) { return text_of(*a, "date") > text_of(*b, "date"); });
  std::vector<QStringList> prot_rows;
  for (const Record* p : done) {
    std::string what = text_of(*p, "type");
    if (!text_of(*p, "motif").empty()) what += " · " + text_of(*p, "motif");
    double lost = number_of(*p, "plantsPerdus");
    std::string product = text_of(*p, "produit");
    // A loss of zero shows as a dash, so the rows that did cost plants stand out.
    prot_rows.push_back({date_text(text_of(*p, "date")), qs(what),
                         lost != 0 ? qs(model::format_number(lost)) : QStringLiteral("—"),
                         product.empty() ? QStringLiteral("—") : qs(product)});
  }
  body()->addWidget(make_label(QStringLiteral("Protection et pertes (%1)").arg(done.size()), nullptr, panel()));
  body()->addWidget(small_table(
      {QStringLiteral("Date"), QStringLiteral("Intervention"), QStringLiteral("Pertes"), QStringLiteral("Produit")},
      prot_rows, QStringLiteral("Aucune intervention enregistrée.")));

  // Keeps the raw date beside the finished cells, because the cells hold it in display form, which
  // would not sort by time.
  struct Op {
    std::string date;
    QStringList cells;
  };
  std::vector<Op> ops;
  size_t n_fert = 0, n_harv = 0;
  for (const Record& f : d.fertilisations)
    if (text_of(f, "cultureId") == id) {
      ++n_fert;
      ops.push_back(
          {text_of(f, "date"), {date_text(text_of(f, "date")), qs("Apport · " + text_of(f, "intrant")), quantity(f)}});
    }
  // Entries that are not objects are passed over before their fields are read, and they stay out
  // of the count in the heading.
  for (const Record& h : d.harvests)
    if (h.is_object() && text_of(h, "cultureId") == id) {
      ++n_harv;
      // The quality names the harvest when there is one; otherwise the product does.
      std::string what = text_of(h, "qualite");
      if (what.empty()) what = text_of(h, "produit");
      ops.push_back(
          {text_of(h, "dateProduction"),
           {date_text(text_of(h, "dateProduction")), qs("Récolte " + text_of(h, "code") + " · " + what), quantity(h)}});
    }
  // Merges the two kinds into one timeline. Fertilisations were added first, so on a shared date
  // they stay above the harvests.
  std::stable_sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) { return a.date > b.date; });
  std::vector<QStringList> op_rows;
  for (auto& o : ops) op_rows.push_back(o.cells);
  body()->addWidget(
      make_label(QStringLiteral("Fertilisation (%1) et récoltes (%2)").arg(n_fert).arg(n_harv), nullptr, panel()));
  body()->addWidget(small_table({QStringLiteral("Date"), QStringLiteral("Opération"), QStringLiteral("Quantité")},
                                op_rows, QStringLiteral("Aucun apport ni récolte.")));
  auto* close = make_button(QStringLiteral("Fermer"), nullptr, panel());
  close->setObjectName("cardClose");
  body()->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &Overlay::close_dialog);
}

// Saves nothing itself: the opener connects to submitted and reads issue, motif and date from
// there. The date field starts on today in display form, and date() converts the text back.
CycleEndDialog::CycleEndDialog(QWidget* host, const Record& cycle, const std::string& today)
    : FormDialog(host, QStringLiteral("FIN DE CULTURE"), qs("Terminer " + text_of(cycle, "code"))) {
  setObjectName("cycleEndDialog");
  add_note(QStringLiteral("Une « dernière récolte » saisie dans Récoltes termine aussi la culture automatiquement."));
  add_choice("issue", QStringLiteral("Issue"), {QStringLiteral("Terminée"), QStringLiteral("Perdue")},
             QStringLiteral("Terminée"));
  add_text("date", QStringLiteral("Date"), date_text(today));
  add_text("motif", QStringLiteral("Motif"), {}, false, true,
           QStringLiteral("Ex. fin de récolte, attaque de ravageurs, inondation"));
}

QString CycleEndDialog::issue() const { return text("issue"); }
QString CycleEndDialog::motif() const { return text("motif"); }
std::optional<std::string> CycleEndDialog::date() const { return date_input(text("date")); }

}  // namespace jardinor::ui
