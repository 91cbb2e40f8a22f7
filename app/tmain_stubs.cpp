// Handlers whose modules are not wired in yet.
#include "tmain.h"
#include "mainunit.h"

using namespace mainunit;

void Tmain::INITFIT() {}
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
void Tmain::SaveButtonClick() {}
void Tmain::RedrawButtonClick() {}
bool Tmain::SAVEFILEP() { return true; }
bool Tmain::SAVEQUESTION() { return true; }
bool Tmain::LOADDRAW(const QString&) { return true; }
void Tmain::SaveimageButtonClick() {}
void Tmain::FitButtonClick() {}
void Tmain::FitButton2Click() {}
void Tmain::FitescButtonClick() {}
void Tmain::FitescButton2Click() {}
void Tmain::FresnelButtonClick() {}
void Tmain::FresnelescButtonClick() {}
void Tmain::GETFITINTERVAL() {}
void Tmain::FITP() {}
void Tmain::IChartAfterDraw(QCPPainter*) {}
void Tmain::renderFitCurves() {}
void Tmain::renderFresnel() {}
