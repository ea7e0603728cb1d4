// Placeholder until the settings file lands: the defaults.
#include "output/settings.h"

#include <cstring>

void LoadSettings(AppContext& context)
{
    context.seatedMode = false;
    context.servoSpeed = 30;
    context.servoTorque = 25;
    context.outputType = 1;
    std::strcpy(context.directory, ".");
    std::strcpy(context.cardUrl, "http://flashair/upload.cgi");
}

void SaveSettings(AppContext&) {}
