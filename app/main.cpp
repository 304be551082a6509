#include "app/CReaderApp.h"
#include "resources/Templates.h"

// The one application object, constructed before main runs.
CReaderApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv, resources::kApplicationTitle);
}
