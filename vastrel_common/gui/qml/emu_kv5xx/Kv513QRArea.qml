import "standin"

// The panel front of its models, for now the stand-in every model shares.
PanelAreaStandIn {
}
