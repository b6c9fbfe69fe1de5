/*
 * Runs a register screen entirely from a FreeRegister description: its texts, columns, badge
 * colours and form fields are data, so a register needs no screen code of its own. description_of
 * turns that data into the callbacks of the RegisterScreen base, and open_form walks the field
 * list to build the dialog. On submit the same list is walked again to read the values back by
 * field name, before the operations layer saves them.
 */
#include "ui/operations/free_register_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "core/model/dates.h"
#include "core/operations/free_register.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/operations/ops_ui.h"

namespace jardinor::ui {
namespace {

using operations::FreeField;
using operations::FreeForm;
using operations::FreeRegister;

RegisterDescription description_of(const FreeRegister& reg, FreeRegisterScreen* self, std::function<void(const OpenRequest&)> open,
                     std::function<void(const Record&)> remove) {
  RegisterDescription s;
  s.object_name = qs(reg.object_name);
  s.eyebrow = qs(reg.eyebrow);
  s.title = qs(reg.title);
  s.lead = qs(reg.lead);
  s.add_label = qs(reg.add_label);
  s.key = reg.key;
  // Runs parallel to the columns, one flag for each.
  std::vector<bool> bold;
  for (const auto& c : reg.columns) {
    s.columns.push_back(Column{qs(c.header), {}, c.width});
    bold.push_back(c.bold);
  }
  // The callbacks below keep this pointer, so the register must outlive the screen.
  const FreeRegister* r = &reg;
  s.row_cells = [r, bold](const Record& rec) {
    auto texts = r->row(rec);
    // Fits the row to the columns, so the loop below can index both: with 5 columns, a row of 3
    // texts gains two empty cells and a row of 6 loses its last.
    texts.resize(r->columns.size());
    std::vector<Tag> tags(texts.size());
    for (size_t i = 0; i < r->columns.size(); ++i) {
      if (!r->columns[i].badge) continue;
      // The colour is looked up by the exact cell text. A text without an entry gets a light grey
      // background and no text colour of its own.
      auto it = r->colours.find(texts[i]);
      tags[i] = it == r->colours.end() ? Tag{QColor("#eef0ee"), {}}
                                       : Tag{QColor(qs(it->second.background)), QColor(qs(it->second.text))};
    }
    return cells_of(texts, tags, bold);
  };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [open](const Record& rec) {
                           open(OpenRequest{OpenRequest::Edit, qs(text_of(rec, "id")), {}});
                         }, {}},
               RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {}, remove, {}}};
  // The search state is ignored: which records are listed depends on the register and the list
  // alone.
  s.filter = [r](const Collection& list, const SearchState&) { return operations::filter_free(*r, list); };
  s.tiles = [r](const Collection& list) { return operations::free_cards(*r, list); };
  s.empty = [r](const Collection&) { return operations::free_empty(*r); };
  s.open = std::move(open);
  (void)self;
  return s;
}

}  // namespace

FreeRegisterScreen::FreeRegisterScreen(AppContext& ctx, const FreeRegister& reg, const QVariantMap& request)
    : RegisterScreen(ctx,
                     description_of(
                         reg, this, [this](const OpenRequest& r) { open_form(r); },
                         [this](const Record& r) { ask_delete(r); })),
      reg_(reg) {
  auto h = add_register_heading(this, qs(reg.note));
  heading_ = h.title;
  count_ = h.count;
  // Connected before refresh() so that the first refreshed signal is not missed.
  connect(this, &RegisterScreen::refreshed, this, &FreeRegisterScreen::update_heading);
  refresh();
  handle(OpenRequest::from(request));
}

void FreeRegisterScreen::update_heading() {
  const size_t shown = static_cast<size_t>(table()->row_count());
  if (heading_) heading_->setText(qs(operations::free_heading(reg_, shown)));
}

void FreeRegisterScreen::open_form(const OpenRequest& request) {
  const Record* editing = nullptr;
  QString id;
  if (request.kind == OpenRequest::Edit) {
    auto held = list();
    for (const Record& r : *held)
      if (operations::passes_read_check(reg_, r) && qs(text_of(r, "id")) == request.id) editing = &r;
    if (!editing) return;
    id = request.id;
  }
  const FreeForm values = editing ? operations::free_form_from(reg_, *editing)
                                  : operations::new_free_form(reg_, model::today_iso());
  auto* form = new FormDialog(ctx().dialog_host(), qs(reg_.eyebrow), qs(editing ? reg_.form_edit : reg_.form_new));
  form->add_note(qs(editing ? reg_.form_note_edit : reg_.form_note));
  if (editing && !reg_.edit_message.empty()) form->add_note(qs(reg_.edit_message));
  QLineEdit* yield = nullptr;
  for (const auto& f : reg_.fields) {
    const QString key = qs(f.name);
    // A field may be nameless, and then has no stored value. at() throws for a missing key, so the
    // form values must hold an entry for every named field.
    const QString value = f.name.empty() ? QString() : qs(values.at(f.name));
    switch (f.kind) {
      case FreeField::Date: {
        auto* d = new DateField(values.at(f.name));
        form->add_field(key, qs(f.label), d);
        break;
      }
      case FreeField::Choice:
        form->add_choice(key, qs(f.label), qlist(f.choices), value);
        break;
      case FreeField::LongText:
        form->add_field(key, qs(f.label), long_text_field(value, qs(f.placeholder)), false, true);
        break;
      case FreeField::Yield:
        // Holds a computed value: it is read-only and filed under a fixed key instead of the
        // field's name.
        yield = new QLineEdit;
        yield->setReadOnly(true);
        form->add_field(QStringLiteral("rendement"), qs(f.label), yield);
        break;
      case FreeField::Text:
      case FreeField::Number:
        form->add_text(key, qs(f.label), value, false, false, qs(f.placeholder));
        break;
    }
  }
  form->set_submit_text(qs(editing ? reg_.save_edit : reg_.save_new));
  QPointer<FormDialog> guard(form);
  // Collects the values under their field names, leaving out nameless fields. Date fields are read
  // through DateField, the others as text. It uses the guard unchecked, so the caller must test it
  // first.
  auto read_form = [this, guard] {
    FreeForm out;
    for (const auto& f : reg_.fields) {
      if (f.name.empty()) continue;
      QWidget* w = guard->field(qs(f.name));
      if (auto* d = qobject_cast<DateField*>(w)) out[f.name] = d->value();
      else out[f.name] = ss(guard->text(qs(f.name)));
    }
    return out;
  };
  if (yield) {
    // The yield box belongs to the dialog, so its raw pointer may be used only after the guard
    // shows that the dialog still exists.
    auto update = [guard, yield] {
      if (!guard) return;
      yield->setText(qs(operations::processing_yield(ss(guard->text("quantiteEntree")), ss(guard->text("quantiteSortie")))));
    };
    // Fills in the yield for the starting values, before any edit triggers it.
    update();
    for (const auto& f : reg_.fields) {
      // The cast picks out the line edits; combo boxes and long texts give null and are passed
      // over. Each line edit found recomputes the yield, not just the two quantities.
      if (auto* e = qobject_cast<QLineEdit*>(form->field(qs(f.name)))) {
        connect(e, &QLineEdit::textChanged, form, update);
        // Any change clears the last message.
        connect(e, &QLineEdit::textChanged, form, [guard] {
          if (guard) guard->set_error({});
        });
      }
    }
  }
  // The id is copied into the handler and is empty for a new record, so a single save call covers
  // adding and editing.
  connect(form, &FormDialog::submitted, this, [this, guard, read_form, id] {
    if (!guard) return;
    finish(this, operations::save_free(ctx().collections(), reg_, read_form(), ss(id)), guard);
  });
  form->open();
}

void FreeRegisterScreen::ask_delete(const Record& r) {
  // Copied out so that the delete callback does not depend on the record reference still being
  // valid when it runs.
  const std::string id = text_of(r, "id");
  // The question names the record by the second text of its row, or by its id when the register
  // has no row function. A row function must therefore give at least two texts.
  confirm_action(QStringLiteral("Confirmer la suppression ?"), qs(reg_.title + " : " + (reg_.row ? reg_.row(r)[1] : id)),
                 [this, id] { return operations::delete_free(ctx().collections(), reg_, id); },
                 QStringLiteral("Confirmer"));
}

}  // namespace jardinor::ui
