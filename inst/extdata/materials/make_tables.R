# Writes the tabulated built-in materials of calvera (SiO2.yml, Si.yml,
# Au.yml, Ag.yml, Al.yml in this folder) by evaluating published analytic
# parameterisations with the installed package, so that the tables are
# exactly the models at their rows (to the seven significant digits written).
#
#   Rscript inst/extdata/materials/make_tables.R   (from the repository root,
#   with calvera installed in the library path)
#
# SiO2: Malitson's Sellmeier formula for fused silica (J. Opt. Soc. Am. 55,
#   1205 (1965)), 0.21-6.7 um, 1000 rows evenly spaced in log(wavelength).
# Si: the three-term Sellmeier fit of B. Tatian (Appl. Opt. 23, 4477
#   (1984)) to the infrared measurements of C. D. Salzberg and J. J. Villa
#   (J. Opt. Soc. Am. 47, 244 (1957)), 1.36-11 um, k = 0, 200 rows evenly
#   spaced in log(wavelength).
# Au, Ag, Al: the Lorentz-Drude parameters of A. D. Rakic, A. B. Djurisic,
#   J. M. Elazar and M. L. Majewski (Appl. Opt. 37, 5271 (1998)) at photon
#   energies 0.10, 0.12, ..., 6.00 eV (0.2066-12.40 um).
library(calvera)
here <- "inst/extdata/materials"

write_table <- function(file, references, comments, type, wavelength_um, columns) {
  rows <- do.call(sprintf, c(list(paste(rep("%.7g", 1 + length(columns)), collapse = " "),
                                  wavelength_um), columns))
  writeLines(c(sprintf("REFERENCES: \"%s\"", references),
               sprintf("COMMENTS: \"%s\"", comments),
               "DATA:",
               sprintf("  - type: %s", type),
               "    data: |",
               paste0("        ", rows)),
             file.path(here, file))
}

# Wavelengths rounded to the digits written, so that the rows are the model.
grid_um <- function(values) as.numeric(sprintf("%.7g", values))

silica <- sellmeier_material(strength = c(0.6961663, 0.4079426, 0.8974794),
                             resonance = c(0.0684043, 0.1162414, 9.896161), unit = "um")
lambda <- grid_um(exp(seq(log(0.21), log(6.7), length.out = 1000)))
write_table("SiO2.yml",
            "I. H. Malitson, J. Opt. Soc. Am. 55, 1205-1209 (1965)",
            paste("Fused silica (amorphous SiO2). Table of n evaluated from Malitson's",
                  "three-term Sellmeier formula at 1000 wavelengths;",
                  "not an independent measurement."),
            "tabulated n", lambda, list(Re(refractive_index(silica, lambda, unit = "um"))))

silicon <- sellmeier_material(strength = c(10.6684293, 0.0030434748, 1.54133408),
                              resonance = c(0.301516485, 1.13475115, 1104), unit = "um")
lambda <- grid_um(exp(seq(log(1.36), log(11), length.out = 200)))
write_table("Si.yml",
            paste("C. D. Salzberg and J. J. Villa, J. Opt. Soc. Am. 47, 244-246 (1957);",
                  "Sellmeier fit by B. Tatian, Appl. Opt. 23, 4477-4485 (1984)"),
            paste("Crystalline silicon at room temperature, transparent infrared range only.",
                  "Table of n evaluated from the Sellmeier fit at 200 wavelengths (k = 0)."),
            "tabulated n", lambda, list(Re(refractive_index(silicon, lambda, unit = "um"))))

# Lorentz-Drude model: eps = 1 - f0 wp^2 / (E (E + i G0)) + sum fj wp^2 / (Ej^2 - E^2 - i Gj E),
# that is oscillator strengths fj wp^2 with E0 = 0 for the free-electron term.
lorentz_drude <- function(wp, f, gamma, energy, name) {
  lorentz_material(strength = f * wp^2, energy = energy, broadening = gamma, eps_inf = 1,
                   name = name)
}
metals <- list(
  Au = lorentz_drude(9.03, c(0.760, 0.024, 0.010, 0.071, 0.601, 4.384),
                     c(0.053, 0.241, 0.345, 0.870, 2.494, 2.214),
                     c(0, 0.415, 0.830, 2.969, 4.304, 13.32), "gold"),
  Ag = lorentz_drude(9.01, c(0.845, 0.065, 0.124, 0.011, 0.840, 5.646),
                     c(0.048, 3.886, 0.452, 0.065, 0.916, 2.419),
                     c(0, 0.816, 4.481, 8.185, 9.083, 20.29), "silver"),
  Al = lorentz_drude(14.98, c(0.523, 0.227, 0.050, 0.166, 0.030),
                     c(0.047, 0.333, 0.312, 1.351, 3.382),
                     c(0, 0.162, 1.544, 1.808, 3.473), "aluminium"))
energies <- rev(seq(0.10, 6.00, by = 0.02))
lambda <- grid_um(1.2398419843320026 / energies)
for (symbol in names(metals)) {
  index <- refractive_index(metals[[symbol]], lambda, unit = "um")
  write_table(paste0(symbol, ".yml"),
              paste("A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,",
                    "Appl. Opt. 37, 5271-5283 (1998): Lorentz-Drude model"),
              paste0("Table of n, k evaluated from the Lorentz-Drude parameters of ",
                     metals[[symbol]]$name, " in Rakic et al. (1998) at photon energies ",
                     "0.10 to 6.00 eV in steps of 0.02 eV; not the measured data the model ",
                     "was fitted to."),
              "tabulated nk", lambda, list(Re(index), Im(index)))
}
