# The default example of the calvera R package.
#
#  1. Four-by-four solver: light from a glass half-space (eps 2.25) through
#     a tilted uniaxial film into air, over a sweep of angles of incidence;
#     prints a short table (power fractions, their energy balance and the
#     ellipsometric angles) and plots the power fractions.
#  2. The conoscopic map of a uniaxial plate in air with its optic axis
#     along the normal, between crossed polarisers (the isogyre cross and
#     the rings of equal retardation), from the four-by-four solver, and the
#     two-by-two extended-Jones approximation of the same map.
#
# Every output is in the package's one basis: see ?calvera_conventions.
#
# Usage: Rscript examples/calvera_example.R [output folder, default out]
# Lengths are in micrometres; angles in degrees, for every function of the
# package, through the option below (each function also takes angle_unit).
suppressPackageStartupMessages(library(calvera))
options(calvera.angle_unit = "deg")

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "out"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

# A headless PNG device: cairo needs no X server.
open_png <- function(path, width = 800, height = 600) {
  grDevices::png(path, width = width, height = height, res = 96, type = "cairo")
}

wavelength <- 0.6328  # He-Ne laser line

# --- 1. Glass | uniaxial film | air --------------------------------------
film <- uniaxial_stack(
  eps_o = c(2.25, 1.52^2, 1),
  eps_e = c(2.25, 1.72^2, 1),
  theta = c(0, 45, 0),       # optic axis tilted 45 degrees from the normal
  phi = c(0, 30, 0),         # ... at 30 degrees from the normal to the plane of incidence
  thickness = c(0, 0.5, 0)   # the half-spaces' thicknesses play no part
)
cat("Stack (glass incidence medium, film, air exit medium)\n")
print(film)

sweep <- solve_4x4(film, angle = seq(0, 89, by = 0.5), wavelength = wavelength)
# The angle column holds the angles as given, so round values match exactly.
shown <- sweep[sweep$angle %in% c(0, 15, 30, 40, 41.5, 42, 60, 80), ]
ellipso <- ellipsometry(shown)
table <- data.frame(
  "angle/deg" = shown$angle,
  Rpp = shown$Rpp, Rsp = shown$Rsp, Rss = shown$Rss,
  Tpp = shown$Tpp, Tss = shown$Tss,
  "p sum" = shown$Rpp + shown$Rsp + shown$Tpp + shown$Tsp,
  "Psi/deg" = ellipso$Psi_pp, "Delta/deg" = ellipso$Delta_pp,
  check.names = FALSE
)
cat(sprintf(paste0("\nPower fractions at wavelength %g um (critical angle of glass to air ",
                   "%.1f deg); p sum = Rpp + Rsp + Tpp + Tsp\n"),
            wavelength, radians_to_degrees(asin(1 / 1.5))))
print(format(table, digits = 4), row.names = FALSE)

power_png <- file.path(out_dir, "power.png")
open_png(power_png)
plot_power(sweep, which = c("Rpp", "Rss", "Rsp", "Tpp", "Tss"),
           col = c("#1b5e9e", "#c0392b", "#7f8c8d", "#1b5e9e", "#c0392b"),
           lty = c(1, 1, 1, 2, 2), legend_position = "left",
           main = "Glass | tilted uniaxial film (0.5 um) | air, 632.8 nm")
invisible(grDevices::dev.off())

# --- 2. Conoscopic map of a plate between crossed polarisers -------------
# A 25 um nematic layer with the optic axis along the normal, in air.
plate <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
                        thickness = c(0, 25, 0), unit = "um")
map <- conoscope(plate, wavelength = 0.55, unit = "um", max_angle = 60, polarisers = "crossed",
                 n_angle = 72, n_azimuth = 192)
cat("\nConoscopic map of a 25 um plate, optic axis along the normal, 550 nm\n")
print(map)
approximate <- conoscope(plate, wavelength = 0.55, unit = "um", max_angle = 60,
                         polarisers = "crossed", n_angle = 72, n_azimuth = 192, method = "2x2")
cat("The same map in the two-by-two extended-Jones approximation (no multiple reflections)\n")
print(approximate)

conoscope_png <- file.path(out_dir, "conoscope.png")
open_png(conoscope_png, width = 640, height = 540)
plot(map, main = "25 um uniaxial plate, axis along the normal")
invisible(grDevices::dev.off())

conoscope_2x2_png <- file.path(out_dir, "conoscope_2x2.png")
open_png(conoscope_2x2_png, width = 640, height = 540)
plot(approximate, main = "The same plate, two-by-two approximation")
invisible(grDevices::dev.off())

cat("\nPlots written:\n")
cat(" ", normalizePath(power_png), "\n")
cat(" ", normalizePath(conoscope_png), "\n")
cat(" ", normalizePath(conoscope_2x2_png), "\n")
