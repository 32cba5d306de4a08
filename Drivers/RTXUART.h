// The sync processor card's UART classes, as the port layer sees them: it
// initialises and shuts them down with itself. The card's driver installs
// their factories for port numbers 4 to 7 when a card is present.
#pragma once

// Marks the UART classes initialised; installs no factory.
void RTXUART_Init();
// Nothing to undo.
void RTXUART_Quit();

// Whether RTXUART_Init has run.
bool RTXUART_Initialised();
