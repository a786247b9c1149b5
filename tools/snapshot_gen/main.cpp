// snapshot-gen: writes a synthetic exchange-schedule snapshot for tests,
// benchmarks and the bundled example. The same arguments always produce the
// same bytes.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>

#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "workload/workload.hpp"

namespace {

// Joins the family names with ", " in `all_families` order, for the `--family` help text and the
// unknown-family error.
std::string family_list() {
  std::string names;
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    names += (names.empty() ? "" : ", ") + std::string(to_string(family));
  return names;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Writes a synthetic, deterministic exchange-schedule snapshot.", "snapshot-gen"};
  snapshot_gen::WorkloadOptions options;
  std::string output;
  std::string family = "cycle";

  app.set_version_flag("-V,--version", "snapshot-gen " REPLAYKIT_VERSION);
  app.add_option("output", output, "Path of the snapshot to write")->required();
  app.add_option("--tiles", options.tile_count, "Logical tile count")
      ->capture_default_str()
      ->check(CLI::Range(static_cast<int>(snapshot_gen::minimum_tile_count), 1472));
  app.add_option("--transfers", options.transfers_per_phase, "Transfers per phase")
      ->capture_default_str();
  app.add_option("--phases", options.phase_count, "Number of phases")->capture_default_str();
  // The 64-bit conversion would read "-1" as the largest seed; a seed is
  // written as it is, or not at all.
  const CLI::Validator non_negative(
      [](std::string &text) {
        // This checks the raw text before conversion. An empty result accepts it; any other text
        // becomes the error shown.
        return text.starts_with('-') ? std::string("a seed is not negative") : std::string();
      },
      "");
  app.add_option("--seed", options.seed, "Seed of the random stream")
      ->capture_default_str()
      ->check(non_negative);
  app.add_option("--family", family,
                 "Workload family of every phase, or \"cycle\" to go through every family "
                 "except paired64, whose transfers the bench's width comparison refuses (" +
                     family_list() + ")")
      ->capture_default_str();
  app.add_option("--distinct-phases", options.distinct_phases,
                 "Generate only this many phases; later phases repeat them in turn with "
                 "relocated addresses")
      ->check(CLI::Range(1u, std::numeric_limits<std::uint32_t>::max()));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    // Help is a success; every other command-line error exits with 2.
    return app.exit(error) == 0 ? 0 : 2;
  }

  // Only a name other than "cycle" sets `options.family`; with "cycle" it keeps the value from
  // `WorkloadOptions`.
  if (family != "cycle") {
    options.family = snapshot_gen::family_from(family);
    // An unknown name leaves `family_from`'s result empty, and exits with 2 like other
    // command-line errors.
    if (!options.family) {
      std::fprintf(stderr, "Error: unknown family \"%s\"; expected cycle, %s\n", family.c_str(),
                   family_list().c_str());
      return 2;
    }
  }
  auto snapshot = snapshot_gen::generate_snapshot(options);
  if (!snapshot) {
    std::fprintf(stderr, "Error: %s\n", snapshot.error().c_str());
    // Generation and write failures exit with 1, keeping 2 for command-line errors.
    return 1;
  }
  // The file is written only after generation has succeeded.
  if (auto written = vexa_codegen::exchange::write_snapshot_file(output, *snapshot); !written) {
    std::fprintf(stderr, "Error: write %s: %s\n", output.c_str(), written.error().c_str());
    return 1;
  }
  return 0;
}
