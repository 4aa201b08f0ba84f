// Stands in for the control panel in the driver tests: records that it was
// started, and with how many arguments, in the file that
// AURALIS_TEST_PANEL_MARKER names.
#include <cstdlib>
#include <fstream>

int main(int argc, char** /*argv*/) {
    const char* marker = std::getenv("AURALIS_TEST_PANEL_MARKER");
    if (marker == nullptr || *marker == '\0')
        return 1;
    // Binary: the same line end on every system.
    std::ofstream out(marker, std::ios::app | std::ios::binary);
    out << "started with " << (argc - 1) << " arguments\n";
    return 0;
}
