/*
 * Carries out the root interface's two commands through the service's links: Raise calls the raise
 * function, and Quit triggers the menu's Exit1 action.
 */
#include "MprisRootAdaptor.h"

#include "app/MainMenu.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service, const MprisService::Links& links,
                                   const MprisService::Identity& identity)
    : QDBusAbstractAdaptor(service), links_(links), identity_(identity) {}

void MprisRootAdaptor::Raise() {
    links_.raise();
}

void MprisRootAdaptor::Quit() {
    links_.menu->Exit1->trigger();
}
