/*
 * Writes a file's settings to a drive, has the drive store them, and proves the result by reading
 * back. The candidates are picked once from the file; each round then reads the drive, plans the
 * values that differ, writes them, sends the store command and reads them again. A record kept
 * from before the first write until the store has been sent lets a later run notice an interrupted
 * restore and finish it. A restart of the network service breaks off the round by an exception and
 * the next begins from reading. Proof that values were stored takes a reset, which is done only
 * with the motor known to be at rest.
 */
#include "ParamsRestore.h"

#include "ParameterList.h"

#include <QTextStream>

// What of `file` may be written to the drive: settings of the drive's family that
// the file holds a value for, within the drive's ranges. Read-only parameters and
// commands never are.
QList<RestoreCommand::Candidate> RestoreCommand::candidatesOf(const ParameterSet &file,
                                                              const QString &fileName,
                                                              DriveSession &drive, bool tell)
{
    const ParameterList &list = ParameterList::family(drive.link().family());
    const ParameterList &fileList = ParameterList::family(file.family);
    // Within one family the number alone finds the parameter; across families the number must have
    // a counterpart on the drive.
    const bool sameFamily = file.family == drive.link().family();
    const QString shownName = EscapedText(fileName, 200);
    QList<Candidate> candidates;
    int leftAlone = 0;
    for (const ParameterSetEntry &entry : file.entries) {
        const DriveParameter *parameter =
            sameFamily ? list.find(entry.number) : m_run.counterpart(fileList, list, entry.number);
        if (!parameter) {
            ++leftAlone;
            continue;
        }
        // Passed over without a message or a count, as a backup holds every parameter of the
        // family and such entries are to be expected.
        if (!parameter->isWritable())
            continue;
        // An entry marked "?" says nothing about what the setting was, so there is nothing to
        // write.
        if (!entry.value) {
            if (tell)
                m_run.console.message(QStringLiteral("parameter %1 has no value in %2 (\"?\"); "
                                                     "left as it is")
                                          .arg(describe(*parameter), shownName));
            continue;
        }
        // Both limits belong to the range: with 0..100, 100 is taken and 101 is left alone.
        if (*entry.value < parameter->minimum || *entry.value > parameter->maximum) {
            // Only across families: a file of the drive's own family was checked.
            if (tell)
                m_run.console.message(QStringLiteral("parameter %1: %2 is outside %3..%4 on "
                                                     "this drive; left as it is")
                                          .arg(describe(*parameter))
                                          .arg(*entry.value)
                                          .arg(parameter->minimum)
                                          .arg(parameter->maximum));
            ++leftAlone;
            continue;
        }
        candidates.append({parameter, *entry.value});
    }
    if (leftAlone > 0 && tell)
        m_run.console.message(QStringLiteral("%1 of %2 have no counterpart on this drive and are "
                                             "left alone")
                                  .arg(plural(leftAlone, "parameter", "parameters"), shownName));
    // Callers never get an empty list. verifyStored() needs that: with no candidates, 0 kept of 0
    // would count as stored.
    if (candidates.isEmpty())
        throw Refused{QStringLiteral("%1 holds nothing to restore: no setting of this drive "
                                     "with a value (read-only parameters, commands and "
                                     "\"?\" are never written); nothing was done")
                          .arg(shownName)};
    return candidates;
}

// Refuses when the motor runs or when that cannot be told; `what` names the action.
void RestoreCommand::requireMotorAtRest(DriveSession &drive, const QString &what,
                                        const QString &override)
{
    QString why;
    // There are three answers: runs, rests, or cannot be told. Only a certain "rests" lets the
    // action go on.
    const std::optional<bool> running = drive.motorRunning(why);
    if (running && !*running)
        return;
    const QString state = running ? QStringLiteral("the motor of %1 runs").arg(drive.path())
                                  : QStringLiteral("whether the motor of %1 runs cannot be "
                                                   "told (%2)")
                                        .arg(drive.path(), why);
    // The hint in brackets appears only where an option can override the refusal.
    throw Refused{QStringLiteral("%1: %2 refused; nothing was done%3")
                      .arg(state, what,
                           override.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(override))};
}

int RestoreCommand::restore(const QString &network, const QString &path, const QString &fileName)
{
    // File and drive are checked completely before anything is written; each check that fails ends
    // the command by an exception.
    const ParameterSet file = m_run.readFile(fileName);
    std::unique_ptr<DriveSession> drive = m_run.openDrive(network, path);
    m_run.checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
    m_run.checkSameDrive(file, fileName, *drive, true);
    // Picked once, outside the rounds: a restart changes what the drive holds, not what the file
    // asks for.
    const QList<Candidate> candidates = candidatesOf(file, fileName, *drive, true);
    // A dry run writes nothing, so the motor may run; --while-running takes the check away for a
    // real restore.
    if (!m_run.options.dryRun && !m_run.options.whileRunning)
        requireMotorAtRest(*drive, QStringLiteral("a restore changes its behaviour at once;"),
                           QStringLiteral("--while-running restores anyway"));
    // A restart of the network service loses what was written and not stored: the
    // restore starts again from reading the drive as it came back.
    for (int round = 1;; ++round) {
        // Only the return or another exception leaves this loop, so no return is needed after it.
        try {
            return restoreRound(drive.get(), fileName, candidates);
        } catch (const RestartedUnder &) {
            m_run.repeatAfterRestart(*drive, round,
                                     QStringLiteral("what was written and not stored is lost: the "
                                                    "restore starts again"));
        }
    }
}

// Throws RestartedUnder when the network service restarted under `drive`.
void RestoreCommand::checkRestart(const DriveSession &drive)
{
    // Called after each access to the drive in a round and before its result is used, so that a
    // value from after a restart is not taken for one from before.
    if (drive.serviceRestarted())
        throw RestartedUnder{};
}

// One restore from reading the drive to reading back what was written.
int RestoreCommand::restoreRound(DriveSession *drive, const QString &fileName,
                                 const QList<Candidate> &candidates)
{
    const QString shownName = EscapedText(fileName, 200);
    // Looked up before this run makes its own record. This method clears a record only once a
    // store was sent, so a round broken off while writing leaves its record for the next one.
    const std::optional<QString> interrupted = m_run.records.find(drive->path());
    if (interrupted)
        m_run.console.message(QStringLiteral("a restore of %1 was interrupted before its store "
                                             "(%2): its values may be in the drive's working "
                                             "memory only; this run stores them")
                                  .arg(drive->path(), *interrupted));

    // Only values that differ are written, and only values that were read first.
    QList<Planned> plan;
    int unread = 0;
    int readValues = 0;
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        const auto &[parameter, wanted] = candidates[k];
        m_run.console.progress(QStringLiteral("reading"), k + 1, candidates.size(), *parameter);
        // A restart during this read throws on the next line, and the plan made so far goes with
        // it.
        const ReadOutcome outcome = drive->read(*parameter);
        checkRestart(*drive);
        if (outcome.value) {
            ++readValues;
            // If the file says 50 and the drive holds 50, nothing is planned; if it holds 40, the
            // step is 40 -> 50.
            if (*outcome.value != wanted)
                plan.append({parameter, outcome.value, wanted});
            continue;
        }
        // Counted with --force too, although the parameter is then planned: an unread value keeps
        // the run from ending as Done.
        ++unread;
        if (m_run.options.force) {
            if (!outcome.skipped)
                m_run.console.message(QStringLiteral("parameter %1: %2; its value is unknown and "
                                                     "it is written, as --force asks")
                                          .arg(describe(*parameter), outcome.problem));
            // No current value is known, so the plan printed below shows "?" in its place.
            plan.append({parameter, std::nullopt, wanted});
        } else if (!outcome.skipped) {
            m_run.console.message(QStringLiteral("parameter %1: %2; not written: its value could "
                                                 "not be read first (--force writes it)")
                                      .arg(describe(*parameter), outcome.problem));
        }
    }
    m_run.console.clearProgress();
    QTextStream &out = m_run.console.out();
    // The plan may already hold some steps, but without --force a comparison that broke off is not
    // acted on.
    if (drive->stopped() && !m_run.options.force) {
        m_run.reportStopped(*drive);
        out << "Nothing was written: the drive stopped answering before the restore could "
               "compare its values.\n";
        return ParamsExit::NotProven;
    }
    // Without this, an empty plan could mean that nothing was read instead of that nothing
    // differs, and after an interrupted restore the store-only path would claim that the drive
    // holds every setting.
    if (readValues == 0 && !m_run.options.force) {
        out << "Nothing was written: the drive gave no value for any parameter of " << shownName
            << ".\n";
        return ParamsExit::NotProven;
    }

    // The working values match the file, but the interrupted run may never have stored them, so
    // the store command alone is left to send.
    const bool storeOnly = plan.isEmpty() && interrupted;
    if (plan.isEmpty() && !interrupted) {
        out << "Nothing to restore: the drive holds every setting of " << shownName;
        // The readable values match, but the unread ones may differ, so this is not Done.
        if (unread > 0) {
            out << " that could be read; " << plural(unread, "parameter", "parameters")
                << " could not be read.\n";
            return ParamsExit::NotProven;
        }
        out << ".\n";
        // Equal working values do not show that they were stored, so the proof by reset is done
        // even with nothing to write.
        if (m_run.options.verifyStored && !m_run.options.dryRun)
            return verifyStored(*drive, candidates, shownName);
        return ParamsExit::Done;
    }
    if (storeOnly) {
        out << (m_run.options.dryRun ? "Would store" : "Storing")
            << " the drive's working values, which hold every setting of " << shownName
            << ", in its non-volatile memory.\n";
    } else {
        out << (m_run.options.dryRun ? "Would write " : "Writing ")
            << plural(plan.size(), "parameter", "parameters")
            << (m_run.options.dryRun ? " and store " : " and storing ")
            << (plan.size() == 1 ? "it" : "them") << " in the drive's non-volatile memory:\n";
        // Lists each step as old -> new, which also leaves the user the old values to go back to.
        for (const Planned &step : std::as_const(plan))
            out << "  " << describe(*step.parameter) << ": "
                << (step.current ? QString::number(*step.current) : QStringLiteral("?")) << " -> "
                << step.wanted << '\n';
    }
    // Puts the plan in front of the user before the first value is sent.
    out.flush();
    // The dry run ends here, before a record is made or the drive is changed; its own exit code
    // says that there was something to do.
    if (m_run.options.dryRun)
        return ParamsExit::WouldWrite;

    QString why;
    // Made before the first write, so that an interruption from here on leaves a trace. If it
    // cannot be made, nothing is written at all.
    if (!m_run.records.begin(drive->path(), fileName, why))
        throw Refused{QStringLiteral("cannot record the restore in progress: %1; nothing was "
                                     "written")
                          .arg(why)};
    QList<Planned> written;
    for (qsizetype k = 0; k < plan.size(); ++k) {
        const Planned &step = plan[k];
        m_run.console.progress(QStringLiteral("writing"), k + 1, plan.size(), *step.parameter);
        // A step that cannot be sent is reported and the others go on. `sent` means only that the
        // write went out, not that the drive took the value.
        const bool sent = drive->write(*step.parameter, step.wanted, why);
        checkRestart(*drive);
        if (sent)
            written.append(step);
        else
            m_run.console.message(QStringLiteral("parameter %1: cannot be written: %2")
                                      .arg(describe(*step.parameter), why));
    }
    m_run.console.clearProgress();
    bool storeSent = false;
    // If every write failed there is nothing new to store: no store is sent, the record stays, and
    // the run ends as incomplete.
    if (!written.isEmpty() || storeOnly) {
        storeSent = drive->store(why);
        checkRestart(*drive);
        // The record goes only after the store was sent; if that failed, the next run finds the
        // record and stores even when no value differs.
        if (storeSent)
            m_run.records.clear(drive->path());
        else
            m_run.console.message(QStringLiteral("the store command could not be written: %1; "
                                                 "written values are in the drive's working "
                                                 "memory only (run the restore again)")
                                      .arg(why));
    }

    // The drive never confirms a write: each value counts only once read back.
    int proven = 0;
    // Reads back only the steps that were sent; the failed ones have been reported already.
    for (qsizetype k = 0; k < written.size(); ++k) {
        const Planned &step = written[k];
        m_run.console.progress(QStringLiteral("checking"), k + 1, written.size(), *step.parameter);
        const ReadOutcome outcome = drive->read(*step.parameter);
        checkRestart(*drive);
        // A value counts only if it is exactly the one written. Another value and no value get
        // different messages, as the second leaves open what the drive holds.
        if (outcome.value && *outcome.value == step.wanted) {
            ++proven;
        } else if (outcome.value) {
            m_run.console.message(QStringLiteral("parameter %1: wrote %2, the drive reads back %3: "
                                                 "the value did not take")
                                      .arg(describe(*step.parameter))
                                      .arg(step.wanted)
                                      .arg(*outcome.value));
        } else {
            m_run.console.message(QStringLiteral("parameter %1: wrote %2, not proven: %3")
                                      .arg(describe(*step.parameter))
                                      .arg(step.wanted)
                                      .arg(outcome.problem));
        }
    }
    m_run.console.clearProgress();
    m_run.reportStopped(*drive);

    // Measured against the plan, not against what was sent: with 10 planned and 9 sent and read
    // back, the result is "9 of 10" and incomplete. For a store alone, 0 of 0 passes.
    const bool allProven = proven == plan.size() && unread == 0;
    if (!allProven || !storeSent) {
        out << "Restore incomplete: " << proven << " of " << plan.size()
            << " parameters proven by read-back";
        if (unread > 0)
            out << "; " << plural(unread, "parameter", "parameters") << " could not be read first";
        if (!storeSent)
            out << "; the store command could not be sent";
        out << ".\n";
        return ParamsExit::NotProven;
    }
    // With an empty plan there is no restored parameter to count, so only the store is mentioned.
    if (storeOnly)
        out << "The store command was sent.";
    else
        out << "Restored " << plural(proven, "parameter", "parameters") << "; "
            << (proven == 1 ? "it" : "each") << " read back with its new value. The store "
            << "command was sent.";
    // Done here means read back and store sent; whether the store worked is left open, and the
    // text says so.
    if (!m_run.options.verifyStored) {
        out << " The drive does not confirm a store: --verify-stored proves it with a "
               "reset.\n";
        return ParamsExit::Done;
    }
    out << '\n';
    // Passes all candidates, not just the written ones, since values that matched before may not
    // have been stored either.
    return verifyStored(*drive, candidates, shownName);
}

// Resets the drive and reads every setting of the file again: only values that
// survive a reset were stored.
int RestoreCommand::verifyStored(DriveSession &drive, const QList<Candidate> &candidates,
                                 const QString &shownName)
{
    QTextStream &out = m_run.console.out();
    QString why;
    // Asked again right before the reset, also when --while-running let the restore go ahead. It
    // is reported instead of thrown, because values may already have been written.
    const std::optional<bool> running = drive.motorRunning(why);
    if (!running || *running) {
        m_run.console.message(running ? QStringLiteral("the motor runs: a reset would stop it")
                                      : QStringLiteral("whether the motor runs cannot be told "
                                                       "(%1)")
                                            .arg(why));
        out << "Not verified: the drive was not reset, so that the values are stored is not "
               "proven.\n";
        return ParamsExit::NotProven;
    }
    // A failed reset proves nothing about the store, so the run ends as not proven and no value is
    // read.
    if (!drive.reset(why)) {
        m_run.console.message(QStringLiteral("the reset failed: %1").arg(why));
        out << "Not verified: the drive could not be reset.\n";
        return ParamsExit::NotProven;
    }
    int kept = 0;
    // Compares with the file's value, not with what was read before the reset, so a match shows
    // that the wanted value survived.
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        const auto &[parameter, wanted] = candidates[k];
        m_run.console.progress(QStringLiteral("verifying"), k + 1, candidates.size(), *parameter);
        const ReadOutcome outcome = drive.read(*parameter);
        if (outcome.value && *outcome.value == wanted) {
            ++kept;
        } else if (outcome.value) {
            m_run.console.message(QStringLiteral("parameter %1: after the reset the drive reads "
                                                 "%2, %3 has %4: not stored")
                                      .arg(describe(*parameter))
                                      .arg(*outcome.value)
                                      .arg(shownName)
                                      .arg(wanted));
        } else {
            m_run.console.message(QStringLiteral("parameter %1: after the reset: %2; not proven")
                                      .arg(describe(*parameter), outcome.problem));
        }
    }
    m_run.console.clearProgress();
    m_run.reportStopped(drive);
    // Every candidate must match; one that cannot be read counts against it like a wrong one.
    if (kept == candidates.size()) {
        out << "Stored: after a reset the drive holds every setting of " << shownName << " ("
            << plural(kept, "parameter", "parameters") << " read back).\n";
        return ParamsExit::Done;
    }
    // Of 20 settings with 18 kept this says 2 of 20; the messages above tell which were wrong and
    // which could not be read.
    out << "Not stored: after a reset " << (candidates.size() - kept) << " of "
        << plural(candidates.size(), "setting", "settings") << " of " << shownName
        << " are not what the drive holds.\n";
    return ParamsExit::NotProven;
}

int RestoreCommand::verifyStoredCommand(const QString &network, const QString &path,
                                        const QString &fileName)
{
    // The same checks as for a restore, but nothing is written: the file is only held against what
    // the drive keeps over a reset.
    const ParameterSet file = m_run.readFile(fileName);
    std::unique_ptr<DriveSession> drive = m_run.openDrive(network, path);
    m_run.checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
    m_run.checkSameDrive(file, fileName, *drive, true);
    // Asked to be silent about entries it leaves out, as they are no part of this proof; a file
    // with no candidate is still refused.
    const QList<Candidate> candidates = candidatesOf(file, fileName, *drive, false);
    // Nothing has been done yet, so a running motor can simply be refused here. The empty text
    // means that no option overrides it.
    requireMotorAtRest(*drive, QStringLiteral("a reset would stop it;"), QString());
    return verifyStored(*drive, candidates, EscapedText(fileName, 200));
}
