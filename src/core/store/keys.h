/*
 * Holds the exact texts under which the store keeps its entries, as compile-time constants;
 * identity.cpp, for example, reads and writes through identite and identiteCle. The text, not the
 * C++ name, is what finds saved data. A constant can be renamed freely, but changing its text
 * would leave existing entries under the old key, where lookups no longer reach them.
 */
#pragma once
// Storage keys: one per collection or object. Every key begins "zekora-mar-".
namespace jardinor::keys {

// Has no version suffix, unlike the collection keys below, and must stay that way to match saved
// data.
inline constexpr const char* structure = "zekora-mar-structure";
inline constexpr const char* maraichers = "zekora-mar-maraichers-v1";
inline constexpr const char* exploitations = "zekora-mar-exploitations-v1";
inline constexpr const char* parcelles = "zekora-mar-parcelles-v1";
inline constexpr const char* cultures = "zekora-mar-cultures-v1";
inline constexpr const char* semences = "zekora-mar-semences-v1";
inline constexpr const char* protection = "zekora-mar-protection-v1";
inline constexpr const char* pepiniere = "zekora-mar-pepiniere-v1";
inline constexpr const char* observations = "zekora-mar-observations-v1";
inline constexpr const char* irrigation = "zekora-mar-irrigation-v1";
inline constexpr const char* fertilisations = "zekora-mar-fertilisations-v1";
// The stored text says recoltes, not production; the two keys that follow share that beginning, so
// compare whole keys and not prefixes.
inline constexpr const char* production = "zekora-mar-recoltes-v1";
inline constexpr const char* productionEntrees = "zekora-mar-recoltes-entrees-stock-v1";
inline constexpr const char* productionJournal = "zekora-mar-recoltes-journal-stock-v1";
inline constexpr const char* stocks = "zekora-mar-stocks-v1";
// Spelled with the singular stock, whereas the key above uses stocks.
inline constexpr const char* mouvements = "zekora-mar-stock-mouvements-v1";
inline constexpr const char* finances = "zekora-mar-finances-v1";
inline constexpr const char* ventes = "zekora-mar-ventes-v1";
inline constexpr const char* clients = "zekora-mar-clients-v1";
inline constexpr const char* encaissements = "zekora-mar-encaissements-v1";
// Also singular in its text, so it cannot be derived from the encaissements key.
inline constexpr const char* journalEncaissement = "zekora-mar-encaissement-journal-v1";
inline constexpr const char* fiscalite = "zekora-mar-fiscalite-v1";
inline constexpr const char* achats = "zekora-mar-achats-v1";
inline constexpr const char* equipements = "zekora-mar-equipements-v1";
inline constexpr const char* maintenances = "zekora-mar-equipements-maintenance-v1";
// The text uses rh, as does the presences key below, so searching stored data for the constant's
// name finds nothing.
inline constexpr const char* personnel = "zekora-mar-rh-v1";
inline constexpr const char* presences = "zekora-mar-rh-presences-v1";
inline constexpr const char* formations = "zekora-mar-formations-v1";
inline constexpr const char* qualite = "zekora-mar-qualite-v1";
inline constexpr const char* logistique = "zekora-mar-logistique-v1";
inline constexpr const char* transformation = "zekora-mar-transformation-v1";
inline constexpr const char* meteoCache = "zekora-mar-meteo-cache-v1";
inline constexpr const char* meteoVille = "zekora-mar-meteo-ville-v1";
inline constexpr const char* utilisateurs = "zekora-mar-utilisateurs-v1";
inline constexpr const char* contoursSig = "zekora-mar-sig-contours-v1";

// The structure's identity for national consolidation: its random id and
// public key (object), and the secret signing key (object), made together
// once per store. Both travel in backups; the secret key never leaves the
// structure in a consolidation package.
inline constexpr const char* identite = "zekora-mar-structure-identite-v1";
// read_identity needs this entry and identite together, and ensure_identity reports an error when
// only one is there, so copy, restore or remove them as a pair.
inline constexpr const char* identiteCle = "zekora-mar-structure-cle-v1";

// Backup bookkeeping: plain texts, not JSON.
inline constexpr const char* sauvegardeDerniere = "zekora-mar-sauvegarde-derniere";
// Extends the text of sauvegardeDerniere, so a prefix match on that key would also catch this one.
inline constexpr const char* sauvegardeDerniereAuto = "zekora-mar-sauvegarde-derniere-auto";
inline constexpr const char* sauvegardeAutoActive = "zekora-mar-sauvegarde-auto-active";

}  // namespace jardinor::keys
