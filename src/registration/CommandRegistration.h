#pragma once

#include "PlatformObjects.h"
#include "WalkDir.h"

#include <QString>

struct CommandEntry;

// The register command: one component application per command-table entry in the
// open network database, importing the drive model's device template where the
// database has none. Progress and per-entry failures go to the progress window's
// status line; only a run that registered nothing reaches the director.

// Display texts of command ids and object-class ids.
QString CommandName(qint32 id);
QString ObjectClassName(qint16 id);

// A name that no item of the collection bears yet: `baseName`, else "baseName (n)"
// for n from 1 to 999, else "baseName (1000)" without a lookup. A lookup that fails
// counts as no item, and so does a missing collection.
template <typename T>
QString UniqueItemName(const QString &baseName, const Ref<Collection<T>> &collection);

// Adds this plug-in's application for `entry` under a unique name; the new
// application, or nothing (after a message box).
Ref<ComponentApp> AddComponentApp(const Ref<ComponentAppCollection> &collection,
                                  const CommandEntry &entry);

// Registers slots 0 to 5 of the command table. `import` keeps the shared remote flag
// and import folder between commands. Throws the plug-in's error when no entry could be
// registered, and for a call made while one runs (from the messages it lets run): the
// running one registers everything.
void RegisterCommands(const RegistrationSite &site, TemplateImport &import);
