// Every failure the API reports travels as an ApiFailure: an HTTP status, a readable detail and a
// stable error code that the front end can test.
export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly detail: string,
    readonly code: string,
  ) {
    super(detail);
  }
}

export const invalid = (detail: string, code = 'VALIDATION_ERROR') => new ApiFailure(422, detail, code);
export const notFound = (detail: string, code: string) => new ApiFailure(404, detail, code);
export const conflict = (detail: string, code: string) => new ApiFailure(409, detail, code);
export const badRequest = (detail: string, code: string) => new ApiFailure(400, detail, code);
