#pragma once
// What every user action on a register returns, and the values every register
// screen shows besides its rows. An action changes the held collections only
// after the store accepted the write, so a refused or failed action leaves
// screen and store as they were.
#include <string>

namespace jardinor {

struct ActionResult {
  bool ok = false;          // the change was made and stored
  std::string message;      // the French notification to show
  bool close_form = false;  // the form or dialog that started it may close
};

// Usual message when the store refuses a write.
inline constexpr const char* kSaveFailed = "Erreur : impossible de sauvegarder.";

inline ActionResult refused(std::string message) { return ActionResult{false, std::move(message), false}; }
inline ActionResult done(std::string message) { return ActionResult{true, std::move(message), true}; }

// One indicator card (tile): title, big value, small caption, optional symbol.
struct Card {
  std::string title;
  std::string value;
  std::string caption;
  std::string symbol;
};

// Empty state of a register table: with no record at all, the register's own
// symbol, title and text and a button to create the first one; when only the
// search hides everything, "Aucun résultat".
struct EmptyState {
  std::string title;
  std::string text;
  bool offer_create = false;
  std::string symbol;
  std::string create_label;  // the create button's text
};

}  // namespace jardinor
