// The program files that the start-up search passed over (refused,
// damaged, or a worksheet under a program file's name): noted on standard
// error and, each once a run, in a box, at once while boxes show, else
// when FLShowPassedOver is called once the windows exist.
#pragma once

void FLShowPassedOver();
