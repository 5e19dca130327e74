#pragma once

#include "TChecker.h"

#include <memory>

class Dialogs;
class QAction;
class QTimer;
class QWidget;
class Shell;

// The GUI thread's side of the update check: starts the check thread on the first tick of
// TimerChecker, shows the notice the check waits on, acts on the results once the check is
// done (the "Update Notifications" item, the popup), and writes the item's choice to the
// update key. Going away cancels a check under way and waits for it, a fraction of a second.
// Thread: the GUI thread.
class UpdateCheck {
public:
    // UpdateNotifications1: the menu item, checked and disabled until a valid reply came.
    // window: parent of the popup.
    UpdateCheck(CheckerIdentity identity, QAction& UpdateNotifications1, Dialogs& dialogs, Shell& shell,
                QWidget* window);

    // Every tick of TimerChecker: the first starts the check; later ones show its notice, and
    // the first after the check is done stops the timer and acts on what it found.
    void TimerCheckerTimer(QTimer& TimerChecker);
    // The item has flipped its own check mark already; the update key follows it. Takes effect
    // at the next start.
    void UpdateNotifications1Click();

    // Read only once CheckerDone is set.
    const CheckResults& Results() const { return results_; }

private:
    const CheckerIdentity identity_;
    QAction& item_;
    Dialogs& dialogs_;
    Shell& shell_;
    QWidget* window_;
    CheckResults results_;
    std::unique_ptr<TChecker> checker_; // there from the first tick on; goes before the results
};
