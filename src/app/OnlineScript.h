#pragma once
// Scenario-script commands for playing in a room, so that several game processes can play one
// scenario together, each following what the others do through what it sees of them:
//
//   others                        one line per other player's car: "other: NAME id=N model=M
//                                 paint=#RRGGBB rim=N engine=E track=T state=S shown=yes|no
//                                 parked=yes|no paused=yes|no position=(x, y, z) speed=V"
//   netcar                        the player's own car in the same form ("netcar: NAME ...")
//   netstats                      the car calls this game received from the room so far
//   waitothers N [timeout S]      runs frames until exactly N other players' cars exist
//   waitother NAME CONDITION [timeout S]
//                                 runs frames until the car of the player shown as NAME is
//                                 placed (shown where its owner drives it), parked (hidden, on
//                                 another track), paused (its owner's app is paused), resumed
//                                 (placed and not paused), moving (faster than 2 m/s), still
//                                 (placed, at rest and caught up with its owner's last message)
//                                 or gone (no such car); default time-out 30 s
//   waitroom joined|visible|hidden [timeout S]
//                                 runs frames until the player is in a room, or the room service
//                                 says the room is open to random joins (or not); a failure says
//                                 where the connection stands; default time-out 60 s
//   apppause SECONDS              the application goes to the background for that many seconds
//                                 of wall time (no frames run), then comes back
//   changetrack NAME              changes track as the track selection does (NAME is the scene
//                                 name, such as Curl) and runs frames until the change is done
//   respawn                       the menu's respawn: the car anew at the garage's spawn point
//   takecar MODEL [paint RRGGBB] [rim N]
//                                 takes the model's stock car (painted, with that rim; the
//                                 paint's "#" may be left out, or quoted) as the
//                                 garage's take button does, and runs frames until it is the
//                                 player's car
//   touch PATH                    creates an empty file (a mark other processes can wait for)
//   waitfile PATH [timeout S]     runs frames until the file exists; default time-out 60 s
//   chat                          the room chat's lines, one "chat: LINE" each: "NAME: MESSAGE"
//                                 received, "(sent) NAME: MESSAGE" the player's own (as it came
//                                 back from the service), status lines with their mark-up
//   waitchat LINE [timeout S]     runs frames until the chat has that line; default 30 s
//   expectchat LINE COUNT         fails unless the chat has that line exactly COUNT times
//   advert                        shows the house advert at once (its next card), as a room join
//                                 with an advert ready does; prints the card's title
//   chatsend TEXT                 sends TEXT as the chat window's send button does; fails unless
//                                 it was published
#include "platform/script/ScenarioRunner.h"

namespace mirquenta {

void AddOnlineScriptCommands(mq::script::ScenarioRunner& runner);

}  // namespace mirquenta
