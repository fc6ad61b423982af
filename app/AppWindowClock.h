#pragma once

// Joins the window layer's clock to the kernel's: message times, window
// timers (the message loop's 16 ms timer among them) and the double-click
// rule then read CXClock, and a test clock that moves wakes the threads
// waiting for messages, so due timers fire at once. WinMain joins them first.
void AppJoinWindowClock();
// Gives the window layer its own clock back.
void AppLeaveWindowClock();
