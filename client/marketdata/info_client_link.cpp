/*
 * Holds the one registered link as a borrowed pointer, null until set.
 */
#include "info_client_link.h"

namespace {
const InfoClientLink* current = nullptr;
}

void SetInfoClientLink(const InfoClientLink* link) { current = link; }

const InfoClientLink* GetInfoClientLink() { return current; }
