export { ManualMarkPopover, type ManualMarkPopoverProps } from "./ManualMarkCard";
