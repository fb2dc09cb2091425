#include "app/run.hpp"

int main(int argc, char** argv) {
    return tq::app::run(argc, argv);
}
