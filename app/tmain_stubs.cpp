// Handlers whose modules are not wired in yet.
#include "tmain.h"
#include "mainunit.h"

using namespace mainunit;

// Each body is empty, so a call returns at once and changes no state; a working definition
// elsewhere must replace its line here, because two definitions of one member clash at link time.
void Tmain::ACQUISITIONSTART() {}
void Tmain::ACQUISITIONSTOP() {}
void Tmain::TimerTimer() {}
void Tmain::READUSB() {}
void Tmain::StartButtonClick() {}
void Tmain::InitposButtonClick() {}
void Tmain::INITPOS() {}
void Tmain::MoveButtonClick() {}
void Tmain::RateButtonClick() {}
void Tmain::RateEditKeyPress(QChar) {}
void Tmain::RateEditMouseUp() {}
void Tmain::MoveEditChange() {}
void Tmain::MoveEditKeyPress(QChar) {}
void Tmain::MoveEditMouseUp() {}
void Tmain::StepsizeButtonClick() {}
void Tmain::StepsizeEditKeyPress(QChar) {}
void Tmain::StepsizeEditMouseUp() {}
