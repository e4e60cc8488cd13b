// Travek Visuals Engine: plays the demo described by the ".tvk" scripts of the working folder.
#include "app/startup.h"

int main(int argc, char** argv) { return dkernel_main(argc, argv); }
