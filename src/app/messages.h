// Every user-facing text of the core, in one table, so a test can hold each against the
// front-end's translation table. The texts are German sentences; the front-end translates.
// Add new texts here, never as literals at the place that fails.
#pragma once

#include <string_view>

// X(name, text)
#define TARNOVELL_MESSAGES(X)                                                                    \
  X(WrongPassword, "Falsches Passwort")                                                          \
  X(Locked, "Wallet ist gesperrt")                                                               \
  X(FileErrorPrefix, "Dateifehler: ")                                                            \
  X(ServerElectrum, "Electrum-Server: ssl://host:port (tcp:// nur im Heimnetz oder als .onion)") \
  X(ServerEsplora, "Server muss mit https:// beginnen (http nur für localhost oder .onion)")     \
  X(AccountName, "Name: 1 bis 40 Zeichen")                                                       \
  X(CurrencyUnsupported, "Währung wird nicht unterstützt")                                       \
  X(ArgMissing, "Befehl {command}: Angabe „{key}“ fehlt")                                        \
  X(ArgInvalid, "Befehl {command}: Angabe „{key}“ ist ungültig ({reason})")                      \
  X(CommandUnknown, "Befehl „{command}“ nicht gefunden")                                         \
  X(CommandUnavailable, "Befehl „{command}“ ist in dieser Version noch nicht verfügbar")         \
  X(ShellOperationRefused, "Shell-Operation „{op}“ ist nicht erlaubt")                           \
  X(ShellOperationUnavailable, "Shell-Operation „{op}“ ist noch nicht verfügbar")                \
  X(UrlRefused, "Diese Adresse darf nicht geöffnet werden")

namespace tarnovell::msg {

#define TARNOVELL_MESSAGE_CONSTANT(name, text) inline constexpr std::string_view name = text;
TARNOVELL_MESSAGES(TARNOVELL_MESSAGE_CONSTANT)
#undef TARNOVELL_MESSAGE_CONSTANT

#define TARNOVELL_MESSAGE_ENTRY(name, text) text,
inline constexpr std::string_view kAllMessages[] = {TARNOVELL_MESSAGES(TARNOVELL_MESSAGE_ENTRY)};
#undef TARNOVELL_MESSAGE_ENTRY

}  // namespace tarnovell::msg
