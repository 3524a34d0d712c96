// The game client: options, then the start-up in ClientStartup, until the client quits.
#include <iostream>
#include <string>
#include <vector>

#include "app/ClientStartup.h"
#include "app/Options.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto options = app::ParseOptions(arguments);
    if (!options) {
        std::cerr << "gameshell: " << options.Error() << "\nTry 'gameshell --help'.\n";
        return app::ClientStartup::kBadCommandLine;
    }
    if (options->ShowHelp) {
        std::cout << app::UsageText();
        return 0;
    }
    return app::ClientStartup::Run(options.Value(), std::cout, std::cerr, app::ClientStartup::ProcessEnvironment());
}
