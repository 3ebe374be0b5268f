# Sweeps beyond one machine: the points are cut into pieces, and each piece
# is computed by run_piece() in a future of the plan the user has set
# (future::plan(): multisession, cluster, batchtools on a scheduler, ...).
# A worker runs the same block loop as a local sweep, on its own threads,
# and sends back its columns and statuses, which are copied into the one
# set of columns of the sweep. Every point is computed from its own inputs
# alone, so the result has the bits of a local sweep whatever the pieces.

run_distributed <- function(kernel, columns, status, threads, pieces, call) {
  if (!requireNamespace("future.apply", quietly = TRUE)) {
    argument_error(paste0("'distribute' needs the package future.apply (and a plan set ",
                          "with future::plan()): install it, or leave 'distribute' FALSE"),
                   call)
  }
  n <- length(status)
  if (is.infinite(pieces)) pieces <- future::nbrOfWorkers()
  pieces <- max(1, min(pieces, n, 1e6))
  bounds <- floor(n * (0:pieces) / pieces)
  # Each piece carries its own slice of the per-point inputs; the rest of
  # the inputs (the stack, the wavelength) goes to every worker once.
  jobs <- lapply(seq_len(pieces), function(j) {
    points <- (bounds[j] + 1):bounds[j + 1]
    list(first = bounds[j], inputs = lapply(kernel$inputs[kernel$per_point], `[`, points))
  })
  shared <- kernel
  shared$inputs[kernel$per_point] <- NULL
  progress <- NULL
  if (requireNamespace("progressr", quietly = TRUE)) {
    progress <- progressr::progressor(steps = n)
  }
  done <- future.apply::future_lapply(jobs, run_piece, kernel = shared, threads = threads,
                                      report = progress, future.chunk.size = 1,
                                      future.packages = "calvera")
  rm(jobs)
  tally <- c(0, 0, 0)
  for (j in seq_along(done)) {
    piece <- done[[j]]
    done[j] <- list(NULL)
    if (!is.null(piece$failure)) return(piece[c("tally", "failure", "count", "threads")])
    .Call(C_calvera_r_copy_points, columns, piece$columns, piece$first)
    .Call(C_calvera_r_copy_points, list(status), list(piece$status), piece$first)
    tally <- tally + piece$tally
  }
  list(tally = tally)
}

# One piece of a distributed sweep, in the worker: the block loop over the
# piece's points on the worker's threads (`threads` 0: all its cores).
run_piece <- function(job, kernel, threads, report) {
  kernel$inputs <- c(kernel$inputs, job$inputs)
  n <- sweep_length(kernel)
  columns <- allocate_columns(kernel$columns, n)
  status <- integer(n)
  outcome <- run_blocks(kernel, columns, status, threads, report = report)
  c(outcome, list(first = job$first, columns = columns, status = status))
}
